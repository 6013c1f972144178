// VnMeshStreamBinding: the base of the objects through which a mesh resource
// attaches one kind of vertex or index stream to the device. It remembers
// the owning mesh, the mesh's flags word and vertex count as they were when
// it was made, how many copies of the stream it holds, the stream kind and
// that kind's element size.
#pragma once

#include <cstdint>

class VnResEntity;

// Binding kinds, numbered as the device bindings number them (not the
// mesh's storage order, VnMeshStreamKind).
enum VnStreamBindingKind : uint32_t
{
    VN_BINDING_POSITION = 0,
    VN_BINDING_NORMAL = 1,
    VN_BINDING_COLOUR = 2,
    VN_BINDING_UV = 3,
    VN_BINDING_BLEND_INDEX = 4,
    VN_BINDING_BLEND_WEIGHT = 5,
    VN_BINDING_INDEX = 6,
    VN_BINDING_KIND_COUNT = 7,
};

// Bytes per element of each binding kind.
inline constexpr uint32_t VN_BINDING_ELEMENT_SIZE[VN_BINDING_KIND_COUNT] = {16, 16, 4, 8, 4, 16, 2};

// The binding kind of a mesh stream kind (VnMeshStreamKind); kinds outside
// 0-6 stay as they are (and bind nothing).
uint32_t VnBindingKindOfStream(uint32_t uiStreamKind);

class VnMeshStreamBinding
{
public:
    // A kind outside 0-6 keeps its number but has element size 0.
    VnMeshStreamBinding(uint32_t uiKind, VnResEntity* pMesh, uint32_t uiCount);
    virtual ~VnMeshStreamBinding();
    VnMeshStreamBinding(const VnMeshStreamBinding&) = delete;
    VnMeshStreamBinding& operator=(const VnMeshStreamBinding&) = delete;

    // What the derived binding does for the device (for a ring: its current buffer).
    virtual void* GetDeviceStream() const = 0;
    // The mesh's flags word as read at construction.
    virtual uint32_t GetMeshWord() const { return m_uiMeshWord; }
    virtual uint32_t GetKind() const { return m_uiKind; }
    virtual VnResEntity* GetMesh() const { return m_pMesh; }

    uint32_t GetVertexCount() const { return m_uiVertexCount; }
    uint32_t GetCount() const { return m_uiCount; }
    bool IsMultiple() const { return m_bMultiple; }
    uint32_t GetElementSize() const { return m_uiElementSize; }

protected:
    VnResEntity* m_pMesh;      // not counted: the mesh owns its bindings
    uint32_t m_uiMeshWord = 0; // the mesh's flags word at construction
    uint32_t m_uiVertexCount = 0;
    uint32_t m_uiWord = 0;
    bool m_bMultiple; // the count is not 1
    uint32_t m_uiCount;
    uint32_t m_uiKind;
    uint32_t m_uiElementSize;
};
