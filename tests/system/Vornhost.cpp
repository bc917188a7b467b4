#include "Vornhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

namespace vornTest {
namespace {

std::filesystem::path programFolder()
{
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return std::filesystem::path(path).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// In double quotes. The POSIX shell would still expand some characters there, which are escaped;
// cmd.exe expands none that these tests use.
std::string quoted(const std::string& text)
{
    std::string result(1, '"');
    for (char c : text) {
#ifndef _WIN32
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            result.push_back('\\');
#endif
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

// Sets the variable, or removes it without a value.
void setVariable(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

// Runs the command line, whose standard error goes to the file.
HostRun runCommand(const std::string& command, const std::string& errorFile);

} // namespace

HostRun runVornhost(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment)
{
#ifdef _WIN32
    const std::filesystem::path program = programFolder() / "vornhost.exe";
#else
    const std::filesystem::path program = programFolder() / "vornhost";
#endif
    const TemporaryFolder folder;
    const std::string errors = folder / "stderr.txt";

    std::ostringstream command;
    command << quoted(program.string());
    for (const std::string& argument : arguments)
        command << ' ' << quoted(argument);
    command << " 2>" << quoted(errors);
    std::string line = command.str();
#ifdef _WIN32
    // cmd.exe strips the outermost quotes of what follows /c.
    line.insert(line.begin(), '"');
    line.push_back('"');
#endif

    // The program inherits the settings, which go again once it has ended.
    std::vector<std::pair<std::string, std::optional<std::string>>> previous;
    for (const std::string& setting : environment) {
        const std::string name = setting.substr(0, setting.find('='));
        const char* value = std::getenv(name.c_str());
        previous.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        setVariable(name, setting.substr(name.size() + 1));
    }
    HostRun run = runCommand(line, errors);
    for (const auto& [name, value] : previous)
        setVariable(name, value);
    return run;
}

namespace {

HostRun runCommand(const std::string& command, const std::string& errorFile)
{
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char chunk[4096];
    for (size_t read; (read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        run.out.append(chunk, read);
    const int status = pclose(pipe);
#ifdef _WIN32
    run.status = status;
#else
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    std::ifstream in(errorFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
#ifdef _WIN32
    // The C runtime writes text as Windows keeps it; the tests compare lines as the POSIX build
    // writes them.
    for (std::string* output : {&run.out, &run.err})
        for (size_t at; (at = output->find("\r\n")) != std::string::npos;)
            output->erase(at, 1);
#endif
    return run;
}

} // namespace

std::vector<std::string> avatarFiles()
{
    const char* folder = std::getenv("VORN_AVATARS");
    std::vector<std::string> files;
    if (!folder || !*folder)
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".vrm")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace vornTest
