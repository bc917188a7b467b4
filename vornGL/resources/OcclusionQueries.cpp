#include "OcclusionQueries.h"

#include "context/FlushRule.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace vornGfx {
namespace {

// The reads report the sites of the driver's result operation, wherever they run.
constexpr char kSiteFile[] = "GfxDriver_OGL";

// A query made while the render thread runs. `name` is the query object of the context of
// `maker`'s thread, 0 until a begin makes it and again once its result is read.
struct Query {
    enum class State { Made, Begun, Ended, Read, Dropped };

    uint32_t id = 0;
    GLuint name = 0;
    vornBase::ThreadId maker = 0;
    State state = State::Made;
    uint32_t result = 0;
};

std::mutex queryMutex;
std::vector<Query> queries;
uint32_t lastId;

std::vector<Query>::iterator find(uint32_t id)
{
    return std::ranges::find(queries, id, &Query::id);
}

// Reads and deletes the query object on the calling thread's context.
uint32_t readAndDelete(GLuint& name)
{
    GLuint result = 0;
    VORN_GL_AT(173, glGetQueryObjectuiv(name, GL_QUERY_RESULT, &result));
    VORN_GL_AT(174, glDeleteQueries(1, &name));
    name = 0;
    return result;
}

bool isMadeHere(const Query& query)
{
    return query.name != 0 && query.maker == vornBase::Thread::getCurrentThreadId();
}

} // namespace

uint32_t makeOcclusionQuery()
{
    if (!renderThreadRuns()) {
        GLuint name = 0;
        glGenQueries(1, &name);
        return name;
    }
    const std::lock_guard lock(queryMutex);
    try {
        // 0 is no query, and the numbers of four billion queries before are long taken.
        if (++lastId == 0)
            ++lastId;
        queries.push_back({.id = lastId});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return lastId;
}

uint32_t takeOcclusionQueryResult(uint32_t id)
{
    if (!renderThreadRuns()) {
        GLuint name = id;
        return readAndDelete(name);
    }
    const std::lock_guard lock(queryMutex);
    const auto query = find(id);
    if (query == queries.end()) {
        // Of a name that it does not know, OpenGL would give no result.
        reportGlError(GL_INVALID_OPERATION, {kSiteFile, 173});
        return 0;
    }
    uint32_t result = 0;
    if (query->state == Query::State::Read) {
        result = query->result;
    } else if (isMadeHere(*query)) {
        // Begun by an immediate draw in this context.
        result = readAndDelete(query->name);
    } else {
        // Never begun, or begun and never ended: OpenGL would give no result. What the render
        // context made goes with its next frame.
        reportGlError(GL_INVALID_OPERATION, {kSiteFile, 173});
        if (query->name != 0) {
            query->state = Query::State::Dropped;
            return 0;
        }
    }
    queries.erase(query);
    return result;
}

void beginOcclusionQuery(uint32_t id)
{
    if (!renderThreadRuns()) {
        glBeginQuery(GL_SAMPLES_PASSED, id);
        return;
    }
    const std::lock_guard lock(queryMutex);
    const auto query = find(id);
    if (query == queries.end() || query->state == Query::State::Dropped) {
        // OpenGL refuses what is not a query of its context.
        glBeginQuery(GL_SAMPLES_PASSED, 0);
        return;
    }
    if (query->name == 0) {
        glGenQueries(1, &query->name);
        query->maker = vornBase::Thread::getCurrentThreadId();
    }
    // A query that another context made cannot be begun in this one.
    if (!isMadeHere(*query)) {
        glBeginQuery(GL_SAMPLES_PASSED, 0);
        return;
    }
    glBeginQuery(GL_SAMPLES_PASSED, query->name);
    query->state = Query::State::Begun;
}

void endOcclusionQuery(uint32_t id)
{
    glEndQuery(GL_SAMPLES_PASSED);
    if (!renderThreadRuns())
        return;
    const std::lock_guard lock(queryMutex);
    const auto query = find(id);
    if (query != queries.end() && query->state == Query::State::Begun && isMadeHere(*query))
        query->state = Query::State::Ended;
}

void readEndedOcclusionQueries()
{
    const std::lock_guard lock(queryMutex);
    std::erase_if(queries, [](Query& query) {
        if (!isMadeHere(query))
            return false;
        if (query.state == Query::State::Dropped) {
            VORN_GL_AT(174, glDeleteQueries(1, &query.name));
            return true;
        }
        if (query.state == Query::State::Ended) {
            query.result = readAndDelete(query.name);
            query.state = Query::State::Read;
        }
        return false;
    });
}

void deleteContextOcclusionQueries()
{
    const std::lock_guard lock(queryMutex);
    for (Query& query : queries) {
        if (isMadeHere(query)) {
            VORN_GL_AT(174, glDeleteQueries(1, &query.name));
            query.name = 0;
        }
    }
}

void forgetOcclusionQueries()
{
    deleteContextOcclusionQueries();
    const std::lock_guard lock(queryMutex);
    queries.clear();
}

} // namespace vornGfx
