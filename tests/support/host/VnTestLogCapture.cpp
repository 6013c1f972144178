/*
 * Installs itself as the host log's sink for the life of the object and copies each message and
 * its level into two parallel vectors, which the readers copy out or search. One mutex guards both
 * vectors, so a message may arrive on one thread while another reads. Nested captures must end in
 * the reverse order of their making, since each puts back the sink it found.
 */
#include "tests/support/host/VnTestLogCapture.h"

// Done in the body, once the mutex and both vectors exist, because a message may arrive as soon as
// the sink is in place.
VnTestLogCapture::VnTestLogCapture() { m_previous = VnHostSetLogSink({&VnTestLogCapture::Sink, this}); }

VnTestLogCapture::~VnTestLogCapture() { VnHostSetLogSink(m_previous); }

void VnTestLogCapture::Sink(VnHostLogLevel eLevel, const char* pcText, void* pUser)
{
    auto* pSelf = static_cast<VnTestLogCapture*>(pUser);
    std::lock_guard<std::mutex> lock(pSelf->m_mutex);
    // Copies the text, so pcText need only last for this call. Both vectors grow under the same
    // lock, which keeps entry i of one matched to entry i of the other.
    pSelf->m_lines.emplace_back(pcText);
    pSelf->m_levels.push_back(eLevel);
}

std::vector<std::string> VnTestLogCapture::GetLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

size_t VnTestLogCapture::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.size();
}

std::string VnTestLogCapture::GetText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool VnTestLogCapture::Contains(const char* pcPart) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each message is searched on its own, so a text that spans two is not found. An empty part
    // matches as soon as there is one message.
    for (const std::string& line : m_lines)
        if (line.find(pcPart) != std::string::npos) return true;
    return false;
}

std::vector<VnHostLogLevel> VnTestLogCapture::GetLevels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_levels;
}

void VnTestLogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_levels.clear();
}
