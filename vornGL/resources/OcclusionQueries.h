#pragma once

#include <cstdint>

// Samples-passed queries. OpenGL does not share query objects between contexts, so while the render
// thread runs, a query that the host makes is a number of ours: the context that executes its
// begin makes the query object, the render thread reads the result at the end of the frame body
// that ended it and deletes the object, and the host takes the result. Without a render thread the
// number is the query object of the calling thread's context, as OpenGL made it.
namespace vornGfx {

// A new query; 0 without memory.
uint32_t makeOcclusionQuery();

// The result, which only one call gets. With the render thread the caller first waits for the
// frame body in flight, which reads what its frame ended.
uint32_t takeOcclusionQueryResult(uint32_t query);

// The records of the executor, on the thread whose context is current. The end ends what the begin
// of `query` began.
void beginOcclusionQuery(uint32_t query);
void endOcclusionQuery(uint32_t query);

// On the render thread after a frame's records have run: reads each query that its context ended,
// and deletes those of its context that the host no longer wants.
void readEndedOcclusionQueries();

// When the render thread stops: each thread deletes what its context made, and then the queries
// are forgotten.
void deleteContextOcclusionQueries();
void forgetOcclusionQueries();

} // namespace vornGfx
