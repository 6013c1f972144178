// Lists the entries of a directory through two callbacks, one for files and
// one for subdirectories, optionally walking into the subdirectories.
#pragma once

class VnWalkDirectoryCallback
{
public:
    virtual ~VnWalkDirectoryCallback() = default;
    // Receives the full path of one entry.
    virtual void OnPath(const char* pcPath) = 0;
};

// Reports every entry of the directory at pcPath (in name order). A file's
// path is pcPath immediately followed by the entry's name, so pcPath should end
// with '/'; a directory's path is pcPath, '/', the name and '/'. With bRecursive
// the walk continues into each directory with the same callbacks; a directory
// reached through a symbolic link is reported but not walked, so that a link
// loop cannot make the walk endless. Either callback may be null; a directory
// that cannot be read reports nothing. '\\' in pcPath is taken as '/'.
void VnWalkDirectory(const char* pcPath, VnWalkDirectoryCallback* pDirectoryCallback,
                     VnWalkDirectoryCallback* pFileCallback, bool bRecursive);
