// What the node model needs of the file manager: nodes that came from a loaded
// file image go back to it at the end of their life instead of being deleted.
// The file manager provides it while it is open; with none installed such
// nodes are deleted as any other.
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
