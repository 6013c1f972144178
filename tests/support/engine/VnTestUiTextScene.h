// One UI scene of text elements and a table of texts, written as a package and installed, so that a test reads what
// a screen wrote into its elements (a script's fact, a tutorial's panels) without the game's own packages. The
// package goes with the object. A program that uses it links the package writer (vn_tools).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnSiffWriter.h"

class VnTestUiTextScene
{
public:
    // The scene pcScene ("COLLECTS") of the text elements named (full paths, "COLLECTS\\FACTS_TITLE"), each showing
    // "-" until set; texts maps a text key ("GATE_FACT_TITLE") to what it shows.
    VnTestUiTextScene(const char* pcScene, const std::vector<std::string>& elements,
                      const std::map<std::string, std::string>& texts)
    {
        VnSiffWriter writer;
        VnSiffFont font;
        font.m_name = "F";
        font.m_glyphs = {{'A', 0, 0, 4, 4, 0, 6, 0, 1}, {0xFFFF, 0, 0, 4, 4, 0, 6, 0, 1}};
        font.m_page = VnSiffImage{"F#glyphs", 4, 4, std::vector<uint8_t>(64, 255)};
        writer.m_fonts.push_back(font);
        writer.m_texts = texts;
        writer.m_texts["VN_TEST_UNSET"] = "-"; // a text element starts with a text of the table
        VnSiffScene scene{pcScene, 0, 1280, 720, {}};
        for (const std::string& name : elements) {
            VnSiffElement element;
            element.m_name = name;
            element.m_kind = "TEXT";
            element.m_font = "F";
            element.m_text = "VN_TEST_UNSET";
            VnSiffKey key;
            key.m_name = "K";
            element.m_keys.push_back(key);
            writer.m_elements.push_back(element);
            scene.m_objects.push_back(name);
        }
        writer.m_scenes.push_back(scene);
        std::vector<uint8_t> dat, rel, gpu;
        std::string error;
        EXPECT_TRUE(writer.Build(dat, rel, gpu, error)) << error;
        const std::string base = m_folder.P("ui");
        EXPECT_TRUE(WriteFile(base + ".dat", dat) && WriteFile(base + ".rel", rel));
        // The scene and text chunks are read by the standard handlers; a test before may have cleared the registry
        // and left the flag that says they are in (adding one that is there changes nothing).
        SiffPackageLoader::Reset();
        SiffPackageLoader::RegisterStandardHandlers();
        m_package = SiffPackageLoader::BeginLoad(base.c_str(), nullptr);
        SiffPackageLoader::Install(m_package.get());
        EXPECT_TRUE(m_package->IsRegistered()) << m_package->GetRefusal();
        EXPECT_TRUE(SceneManager::Get().InstantiateScene(TolvarHash(pcScene), true, 0));
    }
    ~VnTestUiTextScene() { SiffPackageLoader::Release(m_package); }
    VnTestUiTextScene(const VnTestUiTextScene&) = delete;
    VnTestUiTextScene& operator=(const VnTestUiTextScene&) = delete;

    // What the element shows ("" when it is not there or shows nothing).
    static std::string Text(const char* pcElement)
    {
        const CTextObject* p = ObjectManager::Get().FindTextObject(TolvarHash(pcElement));
        return p && p->GetText() ? std::string(p->GetText()) : std::string();
    }

private:
    static bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* pFile = std::fopen(path.c_str(), "wb");
        if (!pFile) return false;
        const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
        return std::fclose(pFile) == 0 && bOk;
    }
    VnTestTempFolder m_folder{"vn_ui_texts"};
    std::unique_ptr<SiffPackage> m_package;
};
