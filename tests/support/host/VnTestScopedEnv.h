// Sets an environment variable for the life of the object and puts back what was there, so that a test that
// points the user's folders at its temporary folder leaves no trace for the tests after it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class VnTestScopedEnv
{
public:
    VnTestScopedEnv(const char* pcName, const std::string& value) : m_name(pcName)
    {
        if (const char* pcOld = std::getenv(pcName)) {
            m_bHad = true;
            m_old = pcOld;
        }
        ::setenv(pcName, value.c_str(), 1);
    }
    ~VnTestScopedEnv()
    {
        if (m_bHad)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    VnTestScopedEnv(const VnTestScopedEnv&) = delete;
    VnTestScopedEnv& operator=(const VnTestScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_bHad = false;
};

// The time zone set for the life of the object, and the one before put back after; the C library reads TZ again
// both times, so local times follow at once.
class VnTestScopedTimeZone
{
public:
    explicit VnTestScopedTimeZone(const char* pcZone) : m_env("TZ", pcZone) { ::tzset(); }

private:
    // Declared first, so destroyed last: it reads TZ again once m_env has put the old value back.
    struct Reread
    {
        ~Reread() { ::tzset(); }
    } m_reread;
    VnTestScopedEnv m_env;
};
