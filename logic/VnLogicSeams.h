// What the timeline events need of the game above the engine: the game
// manager hands the view back to the player's own camera. The game installs
// a provider; without one the call does nothing.
#pragma once

#include <cstdint>

class VnNodeBase;

class VnLogicGameServices
{
public:
    virtual ~VnLogicGameServices() = default;
    // The game's camera follows the player again (after a cut-scene's cut).
    virtual void ResetPlayerCamera(int) {}

    // The installed provider, or a stand-in that does nothing.
    static VnLogicGameServices& Get();
    // Installs (null: the stand-in again); answers the previous provider.
    static VnLogicGameServices* Set(VnLogicGameServices* pProvider);
};

// What the full-screen fade needs of the primitive drawer: a quad over the
// whole window in one colour and material, into a render list. The drawer
// installs a provider; without one nothing is drawn.
class VnLogicPrimServices
{
public:
    virtual ~VnLogicPrimServices() = default;
    virtual void DrawFullScreenQuad(uint32_t /*uiColour*/, VnNodeBase* /*pMaterial*/, uint32_t /*uiList*/) {}

    static VnLogicPrimServices& Get();
    static VnLogicPrimServices* Set(VnLogicPrimServices* pProvider);
};
