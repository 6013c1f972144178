// A temporary folder that lives as long as the object: made with mkdtemp,
// removed with everything in it by the host's recursive delete, which never
// follows a symbolic link (tests plant links to folders outside on purpose).
#pragma once

#include <string>

class VnTestTempFolder
{
public:
    // The folder is made under $TMPDIR (else /tmp) as "<pcPrefix>_XXXXXX"; a
    // failure fails the running test and leaves Path() empty.
    explicit VnTestTempFolder(const char* pcPrefix = "vn_test");
    ~VnTestTempFolder();
    VnTestTempFolder(const VnTestTempFolder&) = delete;
    VnTestTempFolder& operator=(const VnTestTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of a name (or a relative path) inside the folder.
    std::string P(const std::string& tail) const { return m_path + "/" + tail; }
    // Removes the folder now; true when it is gone (the destructor then does nothing).
    bool Remove();

private:
    std::string m_path;
};
