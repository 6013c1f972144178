// How file paths (attribute kind 19) are made relative to the loaded project or
// workspace for writing and absolute again for reading. With none installed
// paths are written and read as they are.
#pragma once

class VnString;

class VnAttributePathServices
{
public:
    virtual ~VnAttributePathServices() = default;
    // 1 with out set when the path could be made relative.
    virtual int MakeRelativePath(const char*, VnString&) { return 0; }
    // 1 with out set when the path could be made absolute.
    virtual int MakeAbsolutePath(const char*, VnString&) { return 0; }
};
