# Fails unless LIBRARY exports SYMBOL and nothing else.

if(LIBRARY MATCHES "\\.dll$")
    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump)
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(\t[^\n]+\n)*" table "${dump}")
    string(REGEX MATCHALL "[^] \t\n]+\n" exports "${table}")
    list(REMOVE_ITEM exports "Table\n" "Name\n")
else()
    execute_process(COMMAND ${NM} --dynamic --defined-only ${LIBRARY} OUTPUT_VARIABLE dump)
    string(REGEX MATCHALL "[^ \n]+\n" exports "${dump}")
endif()

string(REPLACE "\n" "" exports "${exports}")
if(NOT exports STREQUAL SYMBOL)
    message(FATAL_ERROR "${LIBRARY} exports '${exports}' instead of '${SYMBOL}' alone")
endif()
