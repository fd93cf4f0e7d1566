#include "job/DropFolder.h"

#include <algorithm>
#include <system_error>

namespace vantrel {

namespace fs = std::filesystem;

DropFolder::DropFolder(Clock now, std::chrono::milliseconds settledAge)
    : m_now(now ? std::move(now) : Clock([] { return fs::file_time_type::clock::now(); })),
      m_settledAge(settledAge)
{
}

bool DropFolder::Settled(const Seen& now, const Seen* before) const
{
    return before && before->size == now.size && before->modified == now.modified &&
           m_now() - now.modified >= m_settledAge;
}

std::vector<fs::path> DropFolder::CompleteFiles(const fs::path& folder)
{
    std::map<std::string, Seen> seen;
    std::vector<fs::path> complete;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        Seen entry;
        std::error_code statError;
        if (it->symlink_status(statError).type() != fs::file_type::regular || statError)
            continue;
        entry.size = it->file_size(statError);
        entry.modified = it->last_write_time(statError);
        if (statError)
            continue;
        const std::string key = it->path().string();
        const auto before = m_seen.find(key);
        const Seen* previous = before == m_seen.end() ? nullptr : &before->second;
        if (previous && previous->size == entry.size && previous->modified == entry.modified) {
            entry.heldBack = previous->heldBack;
            entry.reported = previous->reported;
        }
        if (!entry.heldBack && Settled(entry, previous))
            complete.push_back(it->path());
        seen.emplace(key, entry);
    }
    m_seen = std::move(seen);
    std::sort(complete.begin(), complete.end());
    return complete;
}

void DropFolder::HoldBack(const fs::path& file)
{
    if (const auto it = m_seen.find(file.string()); it != m_seen.end())
        it->second.heldBack = true;
}

bool DropFolder::FirstReport(const fs::path& file)
{
    const auto it = m_seen.find(file.string());
    if (it == m_seen.end() || it->second.reported)
        return false;
    it->second.reported = true;
    return true;
}

} // namespace vantrel
