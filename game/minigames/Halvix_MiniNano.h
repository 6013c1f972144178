// The molecule game: two rings of coloured molecules turn round a common
// centre; beside them a ring of eight catalysts turns in 45-degree steps with
// two buttons. A molecule meeting an active catalyst takes its colour; a
// volatile one explodes and the game fails. Rules on screen compare the counts
// of molecules of given colours; when every rule holds, the game is won.
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/VnAdventureGame_MiniGameBase.h"

struct NanoSlot
{
    int m_bActive = 0;
    int m_bVolatile = 0;
    int m_bTouching = 0;
    int m_uiColour = 0;
};

struct NanoRing
{
    float m_fAngle = 0.0f;
    float m_fSpeed = 0.0f;
    float m_fRadius = 0.0f;
    std::vector<NanoSlot> m_pSlots;
    float m_fCentreX = 0.0f;
    float m_fCentreY = 0.0f;
    int m_bActive = 1;
    int m_uiNumSlots = 0;
    // The layout point of slot k: angle 0 straight up, growing clockwise.
    void SlotPosition(int k, float& rfX, float& rfY) const;
};

struct NanoCondition
{
    int m_iColourA = 0;
    int m_iColourB = 0;
    int m_iColourC = 0;
    int m_iOperator1 = 0;
    int m_iOperator2 = 0;
};

class Halvix_MiniNano : public VnAdventureGame_MiniGameBase
{
public:
    static constexpr int kKind = 2; // its place in VnMiniGames (game/minigames/VnMiniGames.h)
    static constexpr const char* kScriptClass = "Halvix_MiniNano";
    static constexpr const char* kScriptGetter = "GetNanoMiniGame";
    static constexpr int CATALYSTS = 8;
    static constexpr int MOLECULES = 12;
    static constexpr int COLOURS = 7;
    static constexpr int OPERATORS = 7;

    Halvix_MiniNano();

    void Update() override;
    void Setup() override;
    void Release() override;
    void ShowOpening() override;
    void UpdateRunning() override;
    void UpdateFinishing() override;
    void UpdateResult() override;
    void Succeed() override;
    void OnSelect(int iIndex) override;
    void OnDeselect(int iIndex) override;
    void OnButton(int iIndex) override;
    void Start() override;
    void RunningTick() override;

    int AppendCondition(const NanoCondition& condition);
    void TurnCatalysts(float fDegrees);
    void React(int iRing, int iSlot, int iCatalyst);
    bool RulesHold() const;
    // The molecules of a colour, present and not volatile, in both played rings.
    int CountColour(int iColour) const;
    void Easy();
    void Medium();
    void Hard();

    // --- script methods: indices and values are checked, a bad one reported and ignored ---
    bool AddSingleCondition(int a, int op, int b);
    bool AddDoubleCondition(int a, int op1, int b, int op2, int c);
    void ResetConditions() { m_Conditions.clear(); }
    int GetCatalystColour(int k) const;
    bool SetCatalystColour(int k, int iColour);
    int GetCatalystActive(int k) const;
    bool SetCatalystActive(int k, int b);
    int GetTargetColour(int r, int s) const;
    bool SetTargetColour(int r, int s, int iColour);
    int GetTargetActive(int r, int s) const;
    bool SetTargetActive(int r, int s, int b);
    int GetTargetVolatile(int r, int s) const;
    bool SetTargetVolatile(int r, int s, int b);
    float GetTargetSpeed(int r) const;
    bool SetTargetSpeed(int r, float f);
    int GetEnvironment() const { return m_uiEnvironment; }
    void SetEnvironment(int i) { m_uiEnvironment = i == 1 ? 1 : 0; }

    NanoRing m_CatalystRing;
    NanoRing m_pRings[2];
    NanoRing m_pStartRings[2];
    std::vector<NanoCondition> m_Conditions;
    int m_uiMoleculeState = 0;
    int m_uiEnvironment = 0;
    int m_uiDifficulty = 0;

    // Its script methods, bound by the script library (VnMiniGames.h).
    template <class TBind>
    static void BindScriptMethods(TBind& b)
    {
        using G = typename TBind::This;
        b.Add("AddSingleCondition", [](G g, int32_t a, int32_t op, int32_t c) {
            if (!g->AddSingleCondition(a, op, c)) TBind::Refuse("AddSingleCondition", a);
        });
        b.Add("AddDoubleCondition", [](G g, int32_t a, int32_t op1, int32_t c, int32_t op2, int32_t d) {
            if (!g->AddDoubleCondition(a, op1, c, op2, d)) TBind::Refuse("AddDoubleCondition", a);
        });
        b.Add("ResetConditions", [](G g) { g->ResetConditions(); });
        b.Add("GetCatalystColour", [](G g, int32_t k) { return g->GetCatalystColour(k); });
        b.Add("SetCatalystColour", [](G g, int32_t k, int32_t c) {
            if (!g->SetCatalystColour(k, c)) TBind::Refuse("SetCatalystColour", k);
        });
        b.Add("GetCatalystActive", [](G g, int32_t k) { return g->GetCatalystActive(k); });
        b.Add("SetCatalystActive", [](G g, int32_t k, int32_t on) {
            if (!g->SetCatalystActive(k, on)) TBind::Refuse("SetCatalystActive", k);
        });
        b.Add("GetTargetColour", [](G g, int32_t r, int32_t s) { return g->GetTargetColour(r, s); });
        b.Add("SetTargetColour", [](G g, int32_t r, int32_t s, int32_t c) {
            if (!g->SetTargetColour(r, s, c)) TBind::Refuse("SetTargetColour", c);
        });
        b.Add("GetTargetActive", [](G g, int32_t r, int32_t s) { return g->GetTargetActive(r, s); });
        b.Add("SetTargetActive", [](G g, int32_t r, int32_t s, int32_t on) {
            if (!g->SetTargetActive(r, s, on)) TBind::Refuse("SetTargetActive", s);
        });
        b.Add("GetTargetVolatile", [](G g, int32_t r, int32_t s) { return g->GetTargetVolatile(r, s); });
        b.Add("SetTargetVolatile", [](G g, int32_t r, int32_t s, int32_t on) {
            if (!g->SetTargetVolatile(r, s, on)) TBind::Refuse("SetTargetVolatile", s);
        });
        b.Add("GetTargetSpeed", [](G g, int32_t r) { return g->GetTargetSpeed(r); });
        b.Add("SetTargetSpeed", [](G g, int32_t r, float f) {
            if (!g->SetTargetSpeed(r, f)) TBind::Refuse("SetTargetSpeed", f);
        });
        b.Add("GetEnvironment", [](G g) { return g->GetEnvironment(); });
        b.Add("SetEnvironment", [](G g, int32_t i) { g->SetEnvironment(i); });
        b.Add("Easy", [](G g) { g->Easy(); });
        b.Add("Medium", [](G g) { g->Medium(); });
        b.Add("Hard", [](G g) { g->Hard(); });
    }

private:
    // The game's sounds, by their index in its bank.
    static constexpr int SOUND_SUCCESS = 27;
    static constexpr int SOUND_BEEP1 = 28;
    static constexpr int SOUND_AMBIENCE = 31;
    static constexpr int SOUND_BLIP1 = 32;
    static constexpr int SOUND_MOLECULE_BLIP = 37;
    static constexpr int SOUND_MOLECULE_BLIP3 = 38;

    void MakeRings();
    void ApplyPreset(int iDifficulty, const int* piCatalysts, const int* piColours, int iCatalysts,
                     const int (*piRing0)[2], int iRing0, float fSpeed0, const int (*piRing1)[2], int iRing1,
                     float fSpeed1);
    bool CheckSlot(int r, int s, const char* pcMethod) const;
};
