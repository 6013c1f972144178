// The actors' script methods: most forward to an operation of the actor or of
// its perception component; "say" and the animation waits hold the script
// thread until the line is no longer shown or the scripted animation is gone.
#include "script/VnScriptActorMethods.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnSplineNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeController.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptGlobals.h"
#include "script/VnScriptWrap.h"

namespace actor_script
{
using Actor = VnScriptThis<VnSgActorNode>;

// The subtitle's time for a line shown without the actor's own speech: one
// second plus one per sixteen characters of the text after its speech id.
float PlainLineSeconds(const char* pcText)
{
    // With "SID_12345 Hello there", the nine characters of the id and then the blank are skipped,
    // "Hello there" leaves 11 characters, and the result is 11 / 16 + 1 = 1.6875 seconds.
    const char* p = pcText;
    if (VnStrContainsNoCase(p, "SID_")) {
        // The minimum keeps p inside a text shorter than nine characters: "SID_12" moves p by six,
        // onto the terminator, and the line gets one second. The unsigned cast below keeps bytes
        // above 127 from counting as negative, and so as blanks, where char is signed.
        p += std::min<size_t>(std::strlen(p), 9);
        while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
    }
    // The division is done in float, so a text shorter than sixteen characters still adds its
    // fraction; an empty text gives exactly one second.
    return static_cast<float>(std::strlen(p)) / 16.0f + 1.0f;
}

// Speaks the line and holds the script until it is no longer shown (unless
// the lines run asynchronously, or the line was not queued at all).
void Say(lua_State* L, Actor self, const char* pcName, const char* pcText)
{
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    // On a re-entry after a yield the arguments are not used again: the handle that the first call
    // pushed is on top of the stack, and only its state decides what happens. Without this branch
    // each resume would speak the line anew.
    if (lua_isyield2(L)) {
        const int iHandle = static_cast<int>(reinterpret_cast<intptr_t>(lua_touserdata(L, -1)));
        if (VnAdventureGame_NarrativeManager::IsSubtitleActive(iHandle)) {
            // The handle is left on the stack here, because the next re-entry reads it from there
            // again.
            lua_yield2(L);
            return;
        }
        // The line is gone, so the handle is taken off and the method returns without yielding,
        // which lets the script go on.
        lua_pop(L, 1);
        return;
    }
    // A null text becomes an empty one, so both paths below, and the string length in
    // PlainLineSeconds, get a real string.
    const char* pcLine = pcText ? pcText : "";
    int iHandle = -1;
    // The actor's own speech needs an actor and a name other than "WavInStream"; a null name is
    // compared as an empty one and so also takes this path. Here self.p may be null, unlike in the
    // methods below that use the actor untested.
    if (self.p && VnStricmp(pcName ? pcName : "", "WavInStream") != 0) {
        iHandle = self->Dialogue().SayLine(VnString(pcLine), 0.0f, 0.1f, 0.1f);
    } else if (pNarrative) {
        // This path shows a subtitle without going through the actor's dialogue, so the duration
        // has to be worked out from the text. With no narrative manager neither call is made and
        // the handle stays -1.
        iHandle = pNarrative->AddSubtitle(pcLine, 0.0f, PlainLineSeconds(pcLine), self.p, 1);
    }
    // A handle of -1 means there is no line whose end could be awaited. In asynchronous mode the
    // line has been started by now and the script simply runs on.
    if (VnScriptIsSayAsync() || iHandle == -1) return;
    // The handle is stored in the pointer value itself, not in memory it points to. The step
    // through intptr_t matches the integer to the pointer's width, and the branch at the top
    // undoes both casts.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<intptr_t>(iHandle)));
    lua_yield2(L);
}

// --- scripted animations ---

// The plain plays take the thread as the waits do, though they never wait.
void PlayAnim(lua_State*, Actor self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn)
{
    // The script gives no fade-out in this form, so -1.0f is passed in its place; PlayAnimAndWait
    // passes the same value.
    self->PlayAnim(pAnimation, fSpeed, fFadeIn, -1.0f);
}
void PlayAnimBlendOut(lua_State*, Actor self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn,
                      float fFadeOut)
{
    self->PlayAnim(pAnimation, fSpeed, fFadeIn, fFadeOut);
}
// Plays at the first call; every later one holds the script while the animation runs.
void WaitForScriptedAnim(lua_State* L, VnSgActorNode& actor, VnDefAnimStreamNode* pAnimation, float fSpeed,
                         float fFadeIn, float fFadeOut)
{
    // Only the first call starts the animation; without this test each resume would start it
    // again. The yield follows at once without looking at m_ScriptedAnim, so the script is held at
    // least once even if no animation came of the call.
    if (!lua_isyield2(L)) {
        actor.PlayAnim(pAnimation, fSpeed, fFadeIn, fFadeOut);
        lua_yield2(L);
        return;
    }
    // The test asks whether the actor has a scripted animation, not whether it is pAnimation. If
    // another one has taken its place, the script waits for that one too. Once there is none, the
    // method returns without a yield and the script continues.
    if (actor.m_ScriptedAnim) lua_yield2(L);
}
void PlayAnimAndWait(lua_State* L, Actor self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn)
{
    // The actor is dereferenced here on every entry, first call and re-entry alike, so it has to
    // be valid for as long as the script waits.
    WaitForScriptedAnim(L, *self.p, pAnimation, fSpeed, fFadeIn, -1.0f);
}
void PlayAnimAndWaitBlendOut(lua_State* L, Actor self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn,
                             float fFadeOut)
{
    WaitForScriptedAnim(L, *self.p, pAnimation, fSpeed, fFadeIn, fFadeOut);
}
void PlayAnimFacial(Actor self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn, float fFadeOut)
{
    self->PlayAnimFacial(pAnimation, fSpeed, fFadeIn, fFadeOut);
}
void PlayAnimBase(Actor self, VnDefAnimStreamNode* pAnimation, float fSpeed, float fFadeIn, float fFadeOut)
{
    self->PlayAnimBase(pAnimation, fSpeed, fFadeIn, fFadeOut);
}
void DisableAnimLoop(Actor self) { self->DisableAnimLoop(); }
void StopAnim(Actor self, float fFade) { self->StopAnim(fFade); }
void StopAnimFacial(Actor self, float fFade) { self->StopAnimFacial(fFade); }
void StopAnimBase(Actor self, float fFade) { self->StopAnimBase(fFade); }

// --- behaviours, targets and speeds ---

void SetBehaviour(Actor self, const char* pcName) { self->SetBehaviour(pcName); }
const char* GetBehaviour(Actor self) { return self->GetBehaviour(); }
void Face(Actor self, float fSeconds) { self->Face(fSeconds); }
void Die(Actor self, const char* pcCause) { self->Die(pcCause); }
void SetTarget(Actor self, VnNodeBase* pNode) { self->SetTarget(pNode); }
// This clears the saved target in the perception component, while SetTarget goes through the actor
// itself; a change to one path does not reach the other.
void SetTargetToDefault(Actor self) { self->AI().ClearSavedTarget(); }
void SetFocus(Actor self, VnNodeBase* pNode) { self->AI().SetFocus(pNode); }
void ClearFocus(Actor self) { self->AI().ClearFocus(); }
void SetAim(Actor self, VnNodeBase* pNode) { self->AI().SetAim(pNode); }
void SetSpline(Actor self, VnSgSplineNode* pSpline) { self->AI().SetSpline(pSpline); }
void SetSplineToDefault(Actor self) { self->AI().ClearSpline(); }
void SetCallback(Actor self, VnSgLuaScriptNode* pScript, const char* pcFunction)
{
    self->SetCallback(pScript, pcFunction);
}
void SetMoveTime(Actor self, float fSeconds) { self->SetMoveTime(fSeconds); }
void SetMaxSpeed(Actor self, float fSpeed) { self->AI().SetMaxSpeed(fSpeed); }
void SetMinSpeed(Actor self, float fSpeed) { self->AI().SetMinSpeed(fSpeed); }
void SetFollowDistance(Actor self, float fDistance) { self->AI().SetFollowDistance(fDistance); }
// Scripts can only turn this on: there is no matching method here that passes 0.
void EnableMoveWalls(Actor self) { self->AI().SetMoveWalls(1); }
// The actor checks the time and reports a refusal; the actor layer cannot name
// the foe controller it points to, so the time is written to it here.
void SetPatrolPauseTime(Actor self, float fSeconds)
{
    // The actor is called for every value, so that it can report a refused one. The test below
    // repeats the lower limit: -1 leaves the controller's time as it was, while 0 is accepted and
    // written. The static_cast checks nothing at run time, so it relies on the pointer really
    // being a VnFoeController.
    self->SetPatrolPauseTime(fSeconds);
    if (self->GetFoeController() && fSeconds >= 0.0f)
        static_cast<VnFoeController*>(self->GetFoeController())->Patrol_Pause_Time = fSeconds;
}
void Fire(Actor self) { self->Fire(); }
void Teleport(Actor self, VnSgTransformNode* pTarget) { self->Teleport(pTarget); }
void TeleportToOrigin(Actor self) { self->TeleportToOrigin(); }
VnSgTransformNode* GetTransform(Actor self) { return self->GetTransform(); }

// The animation target: both arguments are checked for their kinds by the
// wrapper; the perception component keeps its one built-in target.
void SetAnimTarget(Actor, VnDefAnimStreamNode*, VnSgTransformNode*) {}

// --- the physics body ---

// The body takes part in physics frames (and so in the wall handling) while
// the actor's collision switch is on; turning it either way puts the body back
// at the actor.
void SetBodyActive(VnSgActorNode& actor, bool bOn)
{
    VnActorPhysics& physics = actor.m_Physics;
    // A call that changes nothing ends here, so enabling an already enabled body neither touches
    // the broadphase nor moves the body to the actor. Any nonzero PhysicsCollision counts as on.
    if ((physics.PhysicsCollision != 0) == bOn) return;
    // The switch is written before TakesPart() is asked, so that the question is put to the new
    // state. An actor without a body still keeps the switch.
    physics.PhysicsCollision = bOn ? 1u : 0u;
    if (physics.m_pBody) {
        // Turning on needs the consent of TakesPart() as well; turning off passes false without
        // asking it.
        physics.m_pBody->SetInBroadphase(bOn && physics.TakesPart());
        physics.SyncBodyToActor();
    }
}
void DisablePhysics(Actor self)
{
    // Floor sticking and gravity are switched even when SetBodyActive returns early. After
    // DisableWalls, for instance, DisablePhysics finds the body already off but still turns the
    // other two off.
    SetBodyActive(*self.p, false);
    self->SetStickToFloor(0);
    self->SetGravity(0);
}
void EnablePhysics(Actor self)
{
    // This sets all three to on and does not restore an earlier state: gravity that a script had
    // turned off before DisablePhysics is on again after this call.
    SetBodyActive(*self.p, true);
    self->SetStickToFloor(1);
    self->SetGravity(1);
}
// The walls use the same collision switch as the physics methods but leave gravity and floor
// sticking alone. EnableWalls after DisablePhysics therefore brings the body back while gravity
// stays off.
void DisableWalls(Actor self) { SetBodyActive(*self.p, false); }
void EnableWalls(Actor self) { SetBodyActive(*self.p, true); }

// --- switches ---

void DisableSensors(Actor self) { self->AI().SetSensorsActive(0); }
void EnableSensors(Actor self) { self->AI().SetSensorsActive(1); }
// Floor sticking and gravity share one switch from scripts.
void DisableGravity(Actor self) { self->SetGravity(0); }
void EnableGravity(Actor self) { self->SetGravity(1); }
void DisableAutoTraverse(Actor self) { self->SetAutoTraverse(0); }
void EnableAutoTraverse(Actor self) { self->SetAutoTraverse(1); }
void DisableTeeter(Actor self) { self->SetTeeter(0); }
void EnableTeeter(Actor self) { self->SetTeeter(1); }
void DisableTurnAnims(Actor self) { self->SetTurnOnSpot(0); }
void EnableTurnAnims(Actor self) { self->SetTurnOnSpot(1); }
void DisableStealth(Actor self) { self->ExitStealth(); }
void EnableStealth(Actor self) { self->EnterStealth(); }
void DisableStealthMusic(Actor self) { self->AI().SetStealthMusic(0); }
// Only the value 1 counts as stealth; any other result of StealthArea(), nonzero ones included,
// gives false.
bool IsStealth(lua_State*, Actor self) { return self->AI().StealthArea() == 1; }
bool IsDetected(Actor self) { return self->IsDetected(); }
bool IsStandingIdle(lua_State*, Actor self) { return self->AI().IsStandingIdle() != 0; }
void StartInvisibilityFading(Actor self, float fVisible, float fInvisible, float fFadeOut, float fFadeIn)
{
    // The fade-out comes before the fade-in here, the reverse of the order in the animation
    // methods. Both are floats, so a swap would compile without complaint.
    self->Visibility().StartFading(fVisible, fInvisible, fFadeOut, fFadeIn);
}
void StopInvisibilityFading(Actor self) { self->Visibility().StopFading(); }
// The Kroval's own: its enemy behaviour fires at random from now on.
void EnableRandomFire(VnScriptThis<Corvane_SgKrovalActorNode> self) { self->EnableRandomFire(); }
} // namespace actor_script

// Each registration addresses the table at index -1, so the caller must have the method table on
// top of the stack, and it must still be there after every call.
void VnScriptAddActorMethods(lua_State* L)
{
    // Scripts find a method by this string, not by the C++ name, and Lua tells upper from lower
    // case: "say" works, "Say" is another key.
    VnScriptRegisterFunction(L, -1, "say", &actor_script::Say);
    VnScriptRegisterFunction(L, -1, "GetTransform", &actor_script::GetTransform);
    VnScriptRegisterFunction(L, -1, "SetMoveTime", &actor_script::SetMoveTime);
    VnScriptRegisterFunction(L, -1, "EnableMoveWalls", &actor_script::EnableMoveWalls);
    VnScriptRegisterFunction(L, -1, "SetMaxSpeed", &actor_script::SetMaxSpeed);
    VnScriptRegisterFunction(L, -1, "SetMinSpeed", &actor_script::SetMinSpeed);
    VnScriptRegisterFunction(L, -1, "SetFollowDistance", &actor_script::SetFollowDistance);
    VnScriptRegisterFunction(L, -1, "SetAim", &actor_script::SetAim);
    VnScriptRegisterFunction(L, -1, "SetFocus", &actor_script::SetFocus);
    VnScriptRegisterFunction(L, -1, "ClearFocus", &actor_script::ClearFocus);
    VnScriptRegisterFunction(L, -1, "SetTarget", &actor_script::SetTarget);
    // The function behind this name has an empty body, but the entry matters: a script that calls
    // a name its method table lacks gets a Lua error.
    VnScriptRegisterFunction(L, -1, "SetAnimTarget", &actor_script::SetAnimTarget);
    VnScriptRegisterFunction(L, -1, "SetTargetToDefault", &actor_script::SetTargetToDefault);
    VnScriptRegisterFunction(L, -1, "SetCallback", &actor_script::SetCallback);
    VnScriptRegisterFunction(L, -1, "SetBehaviour", &actor_script::SetBehaviour);
    VnScriptRegisterFunction(L, -1, "GetBehaviour", &actor_script::GetBehaviour);
    VnScriptRegisterFunction(L, -1, "DisableSensors", &actor_script::DisableSensors);
    VnScriptRegisterFunction(L, -1, "EnableSensors", &actor_script::EnableSensors);
    VnScriptRegisterFunction(L, -1, "PlayAnim", &actor_script::PlayAnim);
    VnScriptRegisterFunction(L, -1, "PlayAnimBlendOut", &actor_script::PlayAnimBlendOut);
    VnScriptRegisterFunction(L, -1, "PlayAnimAndWait", &actor_script::PlayAnimAndWait);
    VnScriptRegisterFunction(L, -1, "PlayAnimAndWaitBlendOut", &actor_script::PlayAnimAndWaitBlendOut);
    VnScriptRegisterFunction(L, -1, "PlayAnimFacial", &actor_script::PlayAnimFacial);
    VnScriptRegisterFunction(L, -1, "PlayAnimBase", &actor_script::PlayAnimBase);
    VnScriptRegisterFunction(L, -1, "DisableAnimLoop", &actor_script::DisableAnimLoop);
    VnScriptRegisterFunction(L, -1, "StopAnim", &actor_script::StopAnim);
    VnScriptRegisterFunction(L, -1, "StopAnimFacial", &actor_script::StopAnimFacial);
    VnScriptRegisterFunction(L, -1, "StopAnimBase", &actor_script::StopAnimBase);
    VnScriptRegisterFunction(L, -1, "Face", &actor_script::Face);
    VnScriptRegisterFunction(L, -1, "Teleport", &actor_script::Teleport);
    VnScriptRegisterFunction(L, -1, "TeleportToOrigin", &actor_script::TeleportToOrigin);
    VnScriptRegisterFunction(L, -1, "DisablePhysics", &actor_script::DisablePhysics);
    VnScriptRegisterFunction(L, -1, "EnablePhysics", &actor_script::EnablePhysics);
    VnScriptRegisterFunction(L, -1, "DisableWalls", &actor_script::DisableWalls);
    VnScriptRegisterFunction(L, -1, "EnableWalls", &actor_script::EnableWalls);
    VnScriptRegisterFunction(L, -1, "DisableGravity", &actor_script::DisableGravity);
    VnScriptRegisterFunction(L, -1, "EnableGravity", &actor_script::EnableGravity);
    VnScriptRegisterFunction(L, -1, "DisableTeeter", &actor_script::DisableTeeter);
    VnScriptRegisterFunction(L, -1, "EnableTeeter", &actor_script::EnableTeeter);
    // Both floor-sticking names are bound to the gravity functions, so DisableStickToFloor
    // followed by EnableGravity leaves gravity on. SetStickToFloor itself is called only by
    // DisablePhysics and EnablePhysics.
    VnScriptRegisterFunction(L, -1, "DisableStickToFloor", &actor_script::DisableGravity);
    VnScriptRegisterFunction(L, -1, "EnableStickToFloor", &actor_script::EnableGravity);
    VnScriptRegisterFunction(L, -1, "DisableStealth", &actor_script::DisableStealth);
    VnScriptRegisterFunction(L, -1, "EnableStealth", &actor_script::EnableStealth);
    VnScriptRegisterFunction(L, -1, "DisableStealthMusic", &actor_script::DisableStealthMusic);
    VnScriptRegisterFunction(L, -1, "IsStealth", &actor_script::IsStealth);
    VnScriptRegisterFunction(L, -1, "IsDetected", &actor_script::IsDetected);
    VnScriptRegisterFunction(L, -1, "SetSpline", &actor_script::SetSpline);
    VnScriptRegisterFunction(L, -1, "SetSplineToDefault", &actor_script::SetSplineToDefault);
    VnScriptRegisterFunction(L, -1, "Fire", &actor_script::Fire);
    VnScriptRegisterFunction(L, -1, "Die", &actor_script::Die);
    VnScriptRegisterFunction(L, -1, "StartInvisibilityFading", &actor_script::StartInvisibilityFading);
    VnScriptRegisterFunction(L, -1, "StopInvisibilityFading", &actor_script::StopInvisibilityFading);
    VnScriptRegisterFunction(L, -1, "EnableTurnAnims", &actor_script::EnableTurnAnims);
    VnScriptRegisterFunction(L, -1, "DisableTurnAnims", &actor_script::DisableTurnAnims);
    VnScriptRegisterFunction(L, -1, "SetPatrolPauseTime", &actor_script::SetPatrolPauseTime);
    VnScriptRegisterFunction(L, -1, "DisableAutoTraverse", &actor_script::DisableAutoTraverse);
    VnScriptRegisterFunction(L, -1, "EnableAutoTraverse", &actor_script::EnableAutoTraverse);
    VnScriptRegisterFunction(L, -1, "IsStandingIdle", &actor_script::IsStandingIdle);
}

// The method table must be on top of the stack here too. The actors' methods are not added by this
// function, so a table filled by it alone holds just EnableRandomFire.
void VnScriptAddKrovalMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "EnableRandomFire", &actor_script::EnableRandomFire);
}
