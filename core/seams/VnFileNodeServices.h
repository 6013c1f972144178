// What the node model asks of the file manager: a node that lives in a loaded
// file image goes back to it at the end of its life instead of being deleted.
// The program installs no provider: the node-file reader makes every object
// on its own (none is used in place in the image), so a node from a file is
// deleted as any other.
#pragma once

class VnNodeBase;

class VnFileNodeServices
{
public:
    virtual ~VnFileNodeServices() = default;
    // File manager slot 123: takes back a node of a loaded file image; the
    // result is the node's Destroy's.
    virtual int TakeBackFileNode(VnNodeBase*) { return 0; }
};
