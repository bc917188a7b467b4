#include "StoreJobs.h"

#include <mutex>

namespace vornGfx {
namespace {

template <class Job>
class JobQueue {
public:
    void add(Job job)
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }

    void open() { m_isOpen = true; }

    std::vector<Job> takeIfOpen() { return m_isOpen ? takeAll() : std::vector<Job>(); }

    std::vector<Job> close()
    {
        m_isOpen = false;
        return takeAll();
    }

private:
    std::vector<Job> takeAll()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_jobs, {});
    }

    std::mutex m_mutex;
    std::vector<Job> m_jobs;
    bool m_isOpen = false;
};

JobQueue<BufferStoreJob> bufferJobs;
JobQueue<TextureStoreJob> textureJobs;

} // namespace

void BufferStoreJob::initialize()
{
    bufferJobs.open();
}

void BufferStoreJob::finalize()
{
    bufferJobs.close();
}

void BufferStoreJob::addJob(BufferStoreJob job)
{
    bufferJobs.add(std::move(job));
}

void BufferStoreJob::dispatch()
{
    for (const BufferStoreJob& job : bufferJobs.takeIfOpen()) {
        job.buffer->create(job.type, job.data.size(), job.usage);
        job.buffer->update(job.data.data(), 0, job.data.size());
    }
}

void TextureStoreJob::initialize()
{
    textureJobs.open();
}

void TextureStoreJob::finalize()
{
    for (const TextureStoreJob& job : textureJobs.close())
        freeLevelData(job.levels);
}

void TextureStoreJob::addJob(const TextureStoreJob& job)
{
    textureJobs.add(job);
}

void TextureStoreJob::dispatch()
{
    for (const TextureStoreJob& job : textureJobs.takeIfOpen()) {
        // A texture that was reloaded twice within one frame has storage by its second job.
        job.texture->release();
        job.texture->construct(job.layout, job.levels.empty() ? nullptr : job.levels.data());
        freeLevelData(job.levels);
    }
}

} // namespace vornGfx
