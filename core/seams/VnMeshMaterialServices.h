// How a mesh draw binds the materials of its batches: a batch's material, or
// the material instance of the entity drawn, made current for the command;
// and the glow and shadow-map passes' adjustments of the override material.
// The scene renderer's plain binder (render/scene/VnMeshDraw.h) answers while
// nothing is installed; tests install binders of their own. Materials are
// passed as node bases. The stand-in binds nothing, so nothing is drawn.
#pragma once

class VnNodeBase;
class VnMaterialInstance;
struct VnMeshDrawCommand;

class VnMeshMaterialServices
{
public:
    enum OverrideKind
    {
        Override_Plain = 0,
        Override_GlowAdd = 1,
        Override_GlowSub = 2,
        Override_ToShadowMap = 3,
    };
    virtual ~VnMeshMaterialServices() = default;

    // --- binding for a draw ---
    // Makes the material current for the command; non-zero when it can draw.
    virtual int Apply(VnNodeBase*, VnMeshDrawCommand&) { return 0; }
    virtual int ApplyInstance(VnMaterialInstance*, VnMeshDrawCommand&) { return 0; }
    // The material an instance stands for.
    virtual VnNodeBase* GetInstanceMaterial(VnMaterialInstance*) { return nullptr; }

    // --- the override passes ---
    virtual OverrideKind GetOverrideKind(VnNodeBase*) { return Override_Plain; }
    virtual void GetGlowColours(VnNodeBase*, float afMul[4], float afAdd[4])
    {
        for (int i = 0; i < 4; ++i) {
            afMul[i] = 1.0f;
            afAdd[i] = 0.0f;
        }
    }
    // Stores the glow colours and marks the material changed.
    virtual void SetGlowColours(VnNodeBase*, const float[4], const float[4]) {}
    // Stores the colour multiplier and adder, marks the material changed and commits it.
    virtual void SetColours(VnNodeBase*, const float[4], const float[4]) {}
    // The shadow pass takes the batch material's alpha-test settings (marked changed).
    virtual void TakeAlphaTest(VnNodeBase*, VnNodeBase*) {}
    // Binds the batch material's first texture for the alpha test of the shadow pass.
    virtual void BindAlphaTexture(VnNodeBase*) {}
};
