// Recursive lock of the word filter and its scoped guard.
#pragma once

#include <mutex>

namespace kwc {

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters on construction and leaves on destruction, so every return path releases it.
class CAutoCriticalSection {
public:
    explicit CAutoCriticalSection(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CAutoCriticalSection() { m_section.Leave(); }
    CAutoCriticalSection(const CAutoCriticalSection&) = delete;
    CAutoCriticalSection& operator=(const CAutoCriticalSection&) = delete;

private:
    CCriticalSection& m_section;
};

}  // namespace kwc
