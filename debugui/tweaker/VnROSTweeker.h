// The tweaker: a draggable panel in the overlay's own scene listing rows of an
// attribute tree (names and values the mouse wheel changes, or commands a
// click fires), with a red close knob; its root panel's profile commands save
// the tree to, and reload it from, six profile files. The node also draws the
// overlay pointer and publishes where it points in the overlay scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/scene/VnSgNode.h"

class VnInputDevice;

// The pointer in the overlay scene, written by the node's render each frame.
VnVector4& VnTweekerPointer();

// Flag bits of a widget.
enum : uint32_t
{
    VN_TWEEK_OVER = 1u << 0,
    VN_TWEEK_VISIBLE = 1u << 1,
    VN_TWEEK_ACTIVE = 1u << 2,
    VN_TWEEK_LABEL = 1u << 4,
    VN_TWEEK_DRAGGING = 1u << 5,
};

class VnTweekerItem
{
public:
    VnTweekerItem();
    virtual ~VnTweekerItem() = default;
    virtual void OnEvent(VnTweekerItem* pSender, uint32_t uiKind, uint32_t uiId);
    virtual void Update();
    virtual void Hook() {}
    virtual void SetActive(bool b) { SetFlag(VN_TWEEK_ACTIVE, b); }
    virtual void SetHover(bool b) { SetFlag(VN_TWEEK_OVER, b); }
    virtual void Render();

    void SetLabel(const char* pc) { m_label = pc ? pc : ""; }
    void SetFlag(uint32_t uiBit, bool b) { m_uiFlags = b ? (m_uiFlags | uiBit) : (m_uiFlags & ~uiBit); }
    bool HasFlag(uint32_t uiBit) const { return (m_uiFlags & uiBit) != 0; }
    VnVector4 GetPosition() const { return m_Local.vTran; }
    void SetPosition(const VnVector4& v) { m_Local.vTran = VnVector4(v.x, v.y, v.z, 1.0f); }
    // Whether the rectangle, relative to a reference position, holds (dx, dy).
    bool Contains(float dx, float dy) const;

    std::vector<std::unique_ptr<VnTweekerItem>> m_children;
    uint32_t m_uiFlags = 0x1A;
    VnVector4 m_DragOffset{0, 0, 0, 0};
    uint32_t m_auiFill[4] = {0xFFFFFFFFu, 0x80CFFFCFu, 0x80FFFFFFu, 0x80FFFFFFu};
    VnMatrix44 m_Local = VnMatrix44::MakeIdentity();
    uint32_t m_uiLabelColour = 0xFFFFFFFFu;
    float m_fCornerRadius = 5.0f;
    float m_fBorderWidth = 5.0f;
    float m_afRect[4] = {-100.0f, 600.0f, 200.0f, 1200.0f};
    std::string m_label = "Unnamed";
    VnTweekerItem* m_pParent = nullptr;
};

class VnTweekerButton : public VnTweekerItem
{
public:
    virtual void RenderInParent(VnTweekerItem*) {}
    virtual void UpdateInParent(VnTweekerItem* pParent);
    uint32_t m_uiCommand = 0;
};

class VnTweekerKnob : public VnTweekerButton
{
public:
    void RenderInParent(VnTweekerItem* pParent) override;
    void UpdateInParent(VnTweekerItem* pParent) override;
    // The position, and the rectangle (-r, r, 2r, 2r) from the radius.
    virtual void SetKnobPosition(const VnVector4& v);
    void SetColourA(uint32_t c);
    void SetColourB(uint32_t c);

    uint32_t m_uiSegments = 10;
    float m_fStart = 0.0f, m_fEnd = 360.0f, m_fRadius = 5.0f;
    // Centre and rim colours: active, hover, normal, current.
    uint32_t m_auiCentre[4] = {0xFFFFFFFFu, 0xFFEFFFEFu, 0x80FFFFFFu, 0x80FFFFFFu};
    uint32_t m_auiRim[4] = {0x00FFFFFFu, 0x00AFFFAFu, 0x008F8F8Fu, 0x008F8F8Fu};
};

class VnTweekerValueItem : public VnTweekerButton
{
public:
    explicit VnTweekerValueItem(VnAttribute* pAttribute);
    void RenderInParent(VnTweekerItem* pParent) override;
    // Kind 5 "%x (%d)", kind 7 "%f" of the member's value.
    void UpdateValueText();
    bool IsEditable() const;
    // One wheel step while the row is active; the text it shows.
    void Edit(float fWheel, bool bCoarse);
    std::string Text() const;

    VnAttribute* m_pAttribute = nullptr;
    std::string m_valueText;
    // What the last draw showed, in which colour (for tests and the read-back).
    std::string m_shown;
    uint32_t m_uiShownColour = 0;
};

class VnTweekerPanel : public VnTweekerItem
{
public:
    VnTweekerPanel();
    void Update() override;
    void Render() override;
    uint32_t m_auiBorderInner[4] = {0xFFFFFFFFu, 0xFFEFFFEFu, 0x80FFFFFFu, 0x80FFFFFFu};
    uint32_t m_auiBorderOuter[4] = {0x00FFFFFFu, 0x00AFFFAFu, 0x008F8F8Fu, 0x008F8F8Fu};
};

class VnTweekerRootPanel : public VnTweekerPanel
{
public:
    VnTweekerRootPanel();
    void OnEvent(VnTweekerItem* pSender, uint32_t uiKind, uint32_t uiId) override;
    VnAttribute* GetRootAttribute() { return &m_root; }
    // A profile's file: a plain file name in the user's data folder ($XDG_DATA_HOME/Corvane/Tweaker/).
    void SetProfileFileName(uint32_t uiIndex, const char* pcName);
    const std::string& GetProfileFileName(uint32_t uiIndex) const { return m_aProfiles[uiIndex % 6]; }
    // The profile commands and the rows of the tree.
    void BuildTree();
    // Writes the tree to the profile file (replacing it whole); false when it could not.
    bool SaveProfile(uint32_t uiIndex);
    // Reads the profile file into the tree; false (nothing changed) when it cannot be read.
    bool ReloadProfile(uint32_t uiIndex);

private:
    void AddRows(VnAttribute& attribute, float& y);
    VnAttribute m_root;
    std::string m_aProfiles[6] = {"Profile0", "Profile1", "Profile2", "Profile3", "Profile4", "Profile5"};
    VnMessage m_aMessages[12];
};

class VnROSTweekerNode : public VnSgNode
{
public:
    VnROSTweekerNode();
    ~VnROSTweekerNode() override = default;
    void Update() override;
    void Render() override;
    VnTweekerRootPanel* GetRoot() const { return m_root.get(); }

private:
    std::unique_ptr<VnTweekerRootPanel> m_root;
};

// The overlay scene's text: 16-unit glyphs running towards negative x.
void VnROSDrawGlyphText(uint32_t uiColour, const VnVector4& p, int iIgnored, const char* pcText,
                        VnVector4* pContinuation);
