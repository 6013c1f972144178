// What the record tests share: a project's records written as text and the types they name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/files/VnFileManager.h"
#include "platform/records/VnNodeRecords.h"
#include "platform/records/VnProjectManager.h"
#include "platform/records/VnWorkspaceManager.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"

const char* const kHeader = "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n";
const char* const kFooter = "</VornicVistaProject>\n";

inline std::string Project(const std::vector<std::string>& records)
{
    std::string text = kHeader;
    for (const std::string& record : records) text += record + "\n";
    text += kFooter;
    return text;
}

// One record: tag, name, further children.
inline std::string Rec(const char* pcTag, const char* pcName, const std::string& more = "")
{
    std::string text = "<";
    text += pcTag;
    text += "><VnNodeName>";
    text += pcName;
    text += "</VnNodeName>";
    text += more;
    text += "</";
    text += pcTag;
    text += ">";
    return text;
}

inline std::string Parent(const char* pcText) { return std::string("<VnParent>") + pcText + "</VnParent>"; }
inline std::string DefName(const char* pcText) { return std::string("<VnDefNodeName>") + pcText + "</VnDefNodeName>"; }

// The project of the first tests: a manager's settings, two definitions (one
// under the other), a scene, an instance under it and one under that, and
// records that are skipped by rule.
inline std::string HallProject()
{
    return Project({
        Rec("D-TRMG-TRMG", "", "<VnTestRecordManager><m_uiSetting>0000002a </m_uiSetting></VnTestRecordManager>"),
        Rec("D-TRMG-TRDF", "Lamp",
            "<VnTestRecordDef><m_fSize>2.500000 </m_fSize><m_uiCount>0000000c </m_uiCount>"
            "<m_Label>Brass &amp; &lt;glass&gt;</m_Label></VnTestRecordDef>"),
        Rec("D-TRMG-TRDF", "Shade", Parent("TRMG-TRDF:Lamp")), Rec("I-VSCM-VSCN", "Hall", DefName("DefNodeMissing")),
        Rec("I-TRMG-TRSG", "Lamp:0",
            Parent("VSCM-VSCN:Hall") + DefName("Lamp") +
                "<VnTestRecordInstance><m_fWeight>4.000000 </m_fWeight></VnTestRecordInstance>"),
        Rec("I-TRMG-TRSG", "Bulb", Parent("TRMG-TRSG:Lamp:0") + DefName("DefNodeMissing")),
        Rec("I-TRMG-TRSG", "Loose", DefName("Lamp")), // no parent and not a scene: skipped
        Rec("D-TRMG-TRDF", "PropBatch01"),            // "batch" in the name: skipped
    });
}

class RecordTest : public ::testing::Test
{
protected:
    VnTestRecordWorld m_world;

    // See AsynchronousLoadsThatRunOutOfMemoryAreRefusedWhole below.
    void RefuseAsynchronousLoadsOutOfMemory(bool bLoaderThread);

    // How many nodes the world holds: a refused load leaves every count as it was.
    struct Held
    {
        uint32_t uiDefs, uiInstances, uiProjects, uiWorkspaces;
        bool operator==(const Held&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Held& h)
        {
            return o << h.uiDefs << " definitions, " << h.uiInstances << " instances, " << h.uiProjects << " projects, "
                     << h.uiWorkspaces << " workspaces";
        }
    };
    Held Holding()
    {
        auto count = [](VnManagerBase& manager) {
            uint32_t ui = 0;
            for (VnNodeBase* p = manager.GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++ui;
            return ui;
        };
        return {m_world.CountDefs(), m_world.CountInstances(), count(m_world.Projects()), count(m_world.Workspaces())};
    }
};

inline VnDefProjectNode* AsProject(const VnNodeRef& node) { return dynamic_cast<VnDefProjectNode*>(node.Get()); }

// The text written as a project file and loaded at once (loaded keeps it): the project, null when it is not one.
inline VnDefProjectNode* LoadWritten(VnTestRecordWorld& world, const char* pcPath, const std::string& text,
                                     VnNodeRef& loaded)
{
    world.Write(pcPath, text);
    loaded = world.Load(pcPath);
    return AsProject(loaded);
}

// The project saved again ("again.vvp") holds the text's records, as they stand after the file's header.
inline void ExpectSavedAgainAs(VnTestRecordWorld& world, VnDefProjectNode& project, const std::string& text)
{
    ASSERT_EQ(1, project.SaveToFile("again.vvp", 0));
    auto Body = [](const std::string& t) { return t.substr(t.find("<VornicVistaProject>")); };
    EXPECT_EQ(Body(text), Body(world.Read("again.vvp")));
}

// Every node of the world as text: class, name, parent, and its attributes
// as the writer gives them (time stamps and generated flags included).
inline std::string Describe(VnTestRecordWorld& world)
{
    std::map<std::string, std::string> lines;
    for (VnManagerBase* pManager = world.App().GetFirstManager(); pManager; pManager = pManager->GetNextManager()) {
        if (pManager->GetTypeRecord()->GetClassId() == VN_CLASSID("VPRM") ||
            pManager->GetTypeRecord()->GetClassId() == VN_CLASSID("VWSM"))
            continue;
        auto Add = [&](VnNodeBase* p) {
            VnAttribute element;
            element.SetName("Node");
            p->WriteAttributes(&element, 0);
            std::string text = VnClassIdText(p->GetTypeRecord()->GetClassId()).ac;
            text += " ";
            text += p->GetNameOrNoName();
            auto* pDef = dynamic_cast<VnDefNode*>(p);
            auto* pSg = dynamic_cast<VnSgNode*>(p);
            if (pDef && pDef->GetParent()) text += std::string(" under ") + pDef->GetParent()->GetNameOrNoName();
            if (pSg && pSg->GetParent()) text += std::string(" under ") + pSg->GetParent()->GetNameOrNoName();
            if (pSg && pSg->GetDefinition()) text += std::string(" of ") + pSg->GetDefinition()->GetNameOrNoName();
            for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
                const VnAttribute* pClass = element.GetChild(i);
                for (uint32_t j = 0; j < pClass->GetChildCount(); ++j) {
                    text += " ";
                    text += pClass->GetChild(j)->GetName().GetCStr();
                    text += "=";
                    text += pClass->GetChild(j)->GetValueText().GetCStr();
                }
            }
            lines[text] += "+";
        };
        const VnClassId cManager = pManager->GetTypeRecord()->GetClassId();
        if (cManager == VN_CLASSID("VSHM") || cManager == VN_CLASSID("TRMG")) Add(pManager);
        for (VnNodeBase* p = pManager->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) Add(p);
        for (VnNodeBase* p = pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) Add(p);
    }
    std::string all;
    for (const auto& entry : lines) all += entry.second + " " + entry.first + "\n";
    return all;
}

inline std::string Stamp(const char* pcStamp)
{
    return std::string("<VnSgNode><TimeStamp>") + pcStamp + "</TimeStamp></VnSgNode>";
}
inline std::string Weight(float fWeight)
{
    return "<VnTestRecordInstance><m_fWeight>" + std::to_string(fWeight) + "</m_fWeight></VnTestRecordInstance>";
}
// A stamped instance record under the scene "Room".
inline std::string Stamped(const char* pcName, const char* pcDef, const char* pcStamp, float fWeight)
{
    return Rec("I-TRMG-TRSG", pcName, Parent("VSCM-VSCN:Room") + DefName(pcDef) + Stamp(pcStamp) + Weight(fWeight));
}
const char* const kRoom = "<I-VSCM-VSCN><VnNodeName>Room</VnNodeName><VnDefNodeName>DefNodeMissing</VnDefNodeName>"
                          "</I-VSCM-VSCN>";
