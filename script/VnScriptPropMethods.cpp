// The props' script methods set up motions that the prop's own update carries
// out; each refusal is reported by the prop with its own message.
#include "script/VnScriptPropMethods.h"

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnSplineNodes.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptWrap.h"

namespace prop_script
{
using Prop = VnScriptThis<VnSgPropNode>;

// A self of the wrong class, or none at all, ends in a script error before a body here runs, so
// the methods use it without a test. The same holds for their node parameters.
VnSgEntityNode* GetTransform(Prop self) { return self->GetEntity(); }
void Teleport(Prop self, VnSgTransformNode* pTarget) { self->Teleport(pTarget); }
void TeleportToOrigin(Prop self) { self->TeleportToOrigin(); }
// The node is required: passing nil raises an error, so a script cannot use nil here to clear the
// callback.
void SetCallback(Prop self, VnSgLuaScriptNode* pScript, const char* pcFunction)
{
    self->SetCallback(pScript, pcFunction);
}
// Called with four values on the stack, the prop in slot 1. The prop is not counted in error
// positions, so a bad target in slot 2 is reported as arg 1.
void Face(Prop self, VnSgTransformNode* pTarget, float fTime, const char* pcInterpolation)
{
    self->Face(pTarget, fTime, pcInterpolation);
}
// No parameter has a default: a plain call with three values in place of four is refused for its
// wrong number of args.
void Move(Prop self, VnSgTransformNode* pTarget, float fTime, const char* pcInterpolation)
{
    self->Move(pTarget, fTime, pcInterpolation);
}
void MoveToOrigin(Prop self, float fTime, const char* pcInterpolation) { self->MoveToOrigin(fTime, pcInterpolation); }
void PlayAnim(Prop self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn)
{
    self->PlayAnim(pAnimation, fSpeed, fFadeIn);
}
void WaterBob(Prop self, float fAmplitude) { self->WaterBob(fAmplitude); }
void WaterBobSide(Prop self, float fAmplitude) { self->WaterBobSide(fAmplitude); }
void Bounce(Prop self, float fSpeed, float fDamping) { self->Bounce(fSpeed, fDamping); }
// The script's names count from 1 and the prop's spin index from 0, so Spin1 drives index 0 and
// Spin2 index 1.
void Spin1(Prop self, VnSgTransformNode* pAxis, int32_t iRevolutions, float fTime, const char* pcInterpolation)
{
    self->Spin(0, pAxis, iRevolutions, fTime, pcInterpolation);
}
void Spin2(Prop self, VnSgTransformNode* pAxis, int32_t iRevolutions, float fTime, const char* pcInterpolation)
{
    self->Spin(1, pAxis, iRevolutions, fTime, pcInterpolation);
}

using Shark = VnScriptThis<VnSgPropSharkNode>;
void SetSpline(Shark self, VnSgSplineNode* pSpline) { self->SetSpline(pSpline); }
void Charge(Shark self, VnSgTransformNode* pTarget) { self->Charge(pTarget); }

using VisEye = VnScriptThis<VnSgPropVisEyeNode>;
// Levels above 2 are refused by the eye (reported, nothing changes).
void SetLevel(VisEye self, uint32_t uiLevel) { self->SetLevel(uiLevel > 2u ? 3 : static_cast<int32_t>(uiLevel)); }
void CutsceneReset(VisEye self) { self->CutsceneReset(); }
} // namespace prop_script

// The table to fill must be on top of the stack. Each registration makes -1 absolute before it
// pushes its closure and leaves the stack as it was, so the table is still on top for the next.
void VnScriptAddPropMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "GetTransform", &prop_script::GetTransform);
    VnScriptRegisterFunction(L, -1, "Teleport", &prop_script::Teleport);
    VnScriptRegisterFunction(L, -1, "TeleportToOrigin", &prop_script::TeleportToOrigin);
    VnScriptRegisterFunction(L, -1, "SetCallback", &prop_script::SetCallback);
    VnScriptRegisterFunction(L, -1, "Face", &prop_script::Face);
    VnScriptRegisterFunction(L, -1, "Move", &prop_script::Move);
    VnScriptRegisterFunction(L, -1, "MoveToOrigin", &prop_script::MoveToOrigin);
    VnScriptRegisterFunction(L, -1, "PlayAnim", &prop_script::PlayAnim);
    VnScriptRegisterFunction(L, -1, "WaterBob", &prop_script::WaterBob);
    VnScriptRegisterFunction(L, -1, "WaterBobSide", &prop_script::WaterBobSide);
    VnScriptRegisterFunction(L, -1, "Bounce", &prop_script::Bounce);
    VnScriptRegisterFunction(L, -1, "Spin1", &prop_script::Spin1);
    VnScriptRegisterFunction(L, -1, "Spin2", &prop_script::Spin2);
}

// These two convert self to the shark class, so calling one on another kind of prop raises an
// error.
void VnScriptAddSharkMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "SetSpline", &prop_script::SetSpline);
    VnScriptRegisterFunction(L, -1, "Charge", &prop_script::Charge);
}

void VnScriptAddVisEyeMethods(lua_State* L)
{
    // SetLevel turns levels past 2 into 3 before the signed cast: 4294967295 arrives as 3, not as
    // -1.
    VnScriptRegisterFunction(L, -1, "SetLevel", &prop_script::SetLevel);
    VnScriptRegisterFunction(L, -1, "CutsceneReset", &prop_script::CutsceneReset);
}
