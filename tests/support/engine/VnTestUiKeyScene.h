// One UI scene of elements with named key frames (key i at frame 10 i), written as a package and installed, so that
// a test reads which keys a screen played or stood an element at, where it put it and how it drew it, without the
// game's own packages. The package goes with the object. A program that uses it links the package writer (vn_tools).
//
//   VnTestUiKeyScene scene("MINIGAME_OSC", {{"MINIGAME_OSC\\SIGNAL_STRENGTH", {"01", "02", "03", "04", "05"}}});
//   ...
//   EXPECT_EQ(scene.Range("MINIGAME_OSC\\SIGNAL_STRENGTH"), "05-05"); // stood still at "05"
//
// Picture elements read back the image a screen gave them by name (Picture), also without a device: the package's
// image table is kept even where no texture can be made of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "tests/support/engine/VnTestShownText.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnSiffWriter.h"

class VnTestUiKeyScene
{
public:
    using Element = std::pair<std::string, std::vector<std::string>>; // full path, key names in frame order

    // texts: a table of texts (key -> what it shows) for the elements' texts that the screen sets by key.
    // pictures: picture elements (full path), each showing the image "VN_TEST_UNSET" at first; images: the names of
    // the images the package holds besides, which a screen may give them.
    // groups: elements (of the list) that are groups, each with the elements it holds (also of the list), so that
    // what a screen does to a group's contents shows: hidden with its children or alone.
    VnTestUiKeyScene(const char* pcScene, const std::vector<Element>& elements,
                     const std::map<std::string, std::string>& texts = {},
                     const std::vector<std::string>& pictures = {}, const std::vector<std::string>& images = {},
                     const std::map<std::string, std::vector<std::string>>& groups = {})
        : m_elements(elements)
    {
        std::set<std::string> held;
        for (const auto& group : groups) held.insert(group.second.begin(), group.second.end());
        VnSiffWriter writer;
        VnSiffFont font;
        font.m_name = "F";
        font.m_glyphs = {{'A', 0, 0, 4, 4, 0, 6, 0, 1}, {0xFFFF, 0, 0, 4, 4, 0, 6, 0, 1}};
        font.m_page = VnSiffImage{"F#glyphs", 4, 4, std::vector<uint8_t>(64, 255)};
        writer.m_fonts.push_back(font);
        writer.m_texts = texts;
        writer.m_texts["VN_TEST_UNSET"] = "-";
        VnSiffScene scene{pcScene, 0, 1280, 720, {}};
        for (const Element& e : elements) {
            VnSiffElement element;
            element.m_name = e.first;
            element.m_kind = "TEXT";
            element.m_font = "F";
            element.m_text = "VN_TEST_UNSET";
            if (const auto group = groups.find(e.first); group != groups.end()) {
                element.m_kind = "GROP";
                element.m_children = group->second;
            }
            for (size_t i = 0; i < e.second.size(); ++i) {
                VnSiffKey key;
                key.m_name = e.second[i];
                key.m_uiFrame = static_cast<uint32_t>(10 * i);
                element.m_keys.push_back(key);
            }
            writer.m_elements.push_back(element);
            if (!held.count(e.first)) scene.m_objects.push_back(e.first);
        }
        if (!pictures.empty()) m_images.push_back("VN_TEST_UNSET");
        m_images.insert(m_images.end(), images.begin(), images.end());
        for (const std::string& name : m_images)
            writer.m_images.push_back(VnSiffImage{name, 1, 1, std::vector<uint8_t>(4, 255)});
        for (const std::string& path : pictures) {
            VnSiffElement element;
            element.m_name = path;
            element.m_kind = "TXTR";
            element.m_texture = "VN_TEST_UNSET";
            element.m_keys.push_back(VnSiffKey{"PICTURE"});
            writer.m_elements.push_back(element);
            scene.m_objects.push_back(path);
        }
        writer.m_scenes.push_back(scene);
        std::vector<uint8_t> dat, rel, gpu;
        std::string error;
        EXPECT_TRUE(writer.Build(dat, rel, gpu, error)) << error;
        const std::string base = m_folder.P("ui");
        EXPECT_TRUE(VnTestWriteWholeFile(base + ".dat", dat) && VnTestWriteWholeFile(base + ".rel", rel) &&
                    VnTestWriteWholeFile(base + ".gpu", gpu));
        SiffPackageLoader::Reset();
        SiffPackageLoader::RegisterStandardHandlers();
        // The images' handler only for this scene's life, so that the other tests load packages as they did.
        if (!m_images.empty() && !SiffChunkRegistry::Find(SiffTag("PTEX"))) {
            SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
            m_bImageHandlerAdded = true;
        }
        m_package = SiffPackageLoader::BeginLoad(base.c_str(), nullptr);
        SiffPackageLoader::Install(m_package.get());
        EXPECT_TRUE(m_package->IsRegistered()) << m_package->GetRefusal();
        EXPECT_TRUE(SceneManager::GetInstance().InstantiateScene(TolvarHash(pcScene), true, 0));
    }
    ~VnTestUiKeyScene()
    {
        SiffPackageLoader::Release(m_package);
        if (m_bImageHandlerAdded) SiffChunkRegistry::RemoveHandler(SiffTag("PTEX"));
    }
    VnTestUiKeyScene(const VnTestUiKeyScene&) = delete;
    VnTestUiKeyScene& operator=(const VnTestUiKeyScene&) = delete;

    static CObjectEntry* Entry(const char* pcElement) { return ToolFindObjectByHash(TolvarHash(pcElement)); }
    // The keys the element's animation runs between, "FROM-TO" ("" when the element is not there; a frame between
    // keys shows as its number).
    std::string Range(const char* pcElement) const
    {
        const CObjectEntry* p = Entry(pcElement);
        return p ? KeyAt(pcElement, p->m_uiStartFrame) + "-" + KeyAt(pcElement, p->m_uiEndFrame) : std::string();
    }
    // What the element shows: the text of the generator attached to it, else its own ("" when it is not there or
    // shows nothing).
    static std::string Text(const char* pcElement) { return VnTestShownText(pcElement); }
    // The name of the image a picture element shows ("" when it is not there or shows none; its id in hex when the
    // image is not one of the scene's).
    std::string Picture(const char* pcElement) const
    {
        const CTextureObject* p = ObjectManager::GetInstance().FindTextureObject(TolvarHash(pcElement));
        const CustomTexture* pTexture = p ? p->GetTexture() : nullptr;
        if (!pTexture) return std::string();
        for (const std::string& name : m_images)
            if (TolvarHash(name.c_str()) == pTexture->uiId) return name;
        char ac[16];
        std::snprintf(ac, sizeof(ac), "%08x", pTexture->uiId);
        return ac;
    }
    static bool Playing(const char* pcElement)
    {
        const CObjectEntry* p = Entry(pcElement);
        return p && p->m_bPlaying;
    }
    // Ends every running animation at its last frame, as the screens' update would in time.
    static void FinishAll(std::initializer_list<const char*> elements)
    {
        for (const char* pc : elements)
            if (CObjectEntry* p = Entry(pc)) {
                p->m_uiCurrentFrame = p->m_uiEndFrame;
                p->StopAnim();
            }
    }

private:
    std::string KeyAt(const char* pcElement, uint32_t uiFrame) const
    {
        for (const Element& e : m_elements)
            if (e.first == pcElement && uiFrame % 10 == 0 && uiFrame / 10 < e.second.size())
                return e.second[uiFrame / 10];
        return std::to_string(uiFrame);
    }
    std::vector<Element> m_elements;
    std::vector<std::string> m_images;
    bool m_bImageHandlerAdded = false;
    VnTestTempFolder m_folder{"vn_ui_keys"};
    std::unique_ptr<SiffPackage> m_package;
};
