// What the binary node loader needs of the subsystems that own resources
// (textures, meshes, volumes): a resource decoded from a file is offered to its
// owner before its definition keeps it. With none installed the definition
// keeps the decoded object as it is.
#pragma once

class VnDefNode;
class VnNodeBase;

class VnResourceServices
{
public:
    virtual ~VnResourceServices() = default;
    // The object the definition should hold for a resource it was given from a
    // file (already initialised and loaded): the resource itself, an already
    // loaded one of the same identity (textures), or a copy in an object of its
    // own (textures and meshes whose ext bit 15 or 14 is clear). The loader
    // lets the given resource go when another object is answered; null keeps it.
    virtual VnNodeBase* TakeLoadedResource(VnDefNode*, VnNodeBase* pResource) { return pResource; }
};
