// What the attribute tests share: a small node type with an attribute of every kind.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnAttributePathServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnStream.h"
#include "tests/support/host/VnTestLogCapture.h"

// One member of every value kind, as a class would declare them.
struct Sample
{
    uint8_t aBytes[3] = {0, 0, 0};
    const char* pcText = nullptr;
    uint32_t uiWord = 0;
    uint32_t auiWords[2] = {0, 0};
    int32_t iValue = 0;
    float fValue = 0.0f;
    float afValues[3] = {0, 0, 0};
    struct Signature
    {
        uint32_t uiClassId;
        uint32_t auiRest[3];
    } aSignatures[2] = {};
    VnString text;
    alignas(16) float afMatrix[16] = {};
    float afVec2[4] = {};
    alignas(16) float afVec3[8] = {};
    alignas(16) float afVec4[8] = {};
    alignas(16) float afVec4Direct[4] = {};
    uint32_t uiColour = 0;
    uint32_t auiColours[2] = {0, 0};
    VnString path;
};

inline uint32_t ClassId(const char* pc)
{
    uint32_t ui;
    std::memcpy(&ui, pc, 4);
    return ui;
}

inline std::string WriteText(const VnAttribute& attribute)
{
    VnStringStream stream;
    VnAttributeTypeRegistry::WriteValue(stream, attribute);
    return std::string(stream.GetCStr(), stream.GetText().GetLength());
}

// Declares one member of the prototype and returns the attribute.
inline VnAttribute* Declare(VnAttribute& root, const char* pcName, uint32_t uiCode, const void* pMember, int iCount = 1,
                            uint32_t uiMask = 0xFFFFFFFFu)
{
    return root.AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode, 0u, 0u), pMember, iCount, -1, uiMask));
}

struct RoundTripCase
{
    const char* pcName;
    uint32_t uiKind;
    int iCount;
    uint32_t uiMask;
    std::function<void*(Sample&)> member;                   // where the value lies
    std::function<void(Sample&)> set;                       // gives the member its value
    std::string expected;                                   // the exact text written
    std::function<bool(const Sample&, const Sample&)> same; // compares after the read
};

inline void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.pcName; }

class AttributeRoundTrip : public testing::TestWithParam<RoundTripCase>
{};

inline uint32_t g_uiStaticWord = 0x42;

// Counts destructions so tests see when a node's life ends.
class AttrCountedNode : public VnNodeBase
{
public:
    explicit AttrCountedNode(int* piDeleted) : m_piDeleted(piDeleted) {}
    ~AttrCountedNode() override
    {
        if (m_piDeleted) ++*m_piDeleted;
    }
    VnNodeRef m_ref; // a kind-22 member

private:
    int* m_piDeleted;
};

// Finds nodes in a name table.
class NameApplication : public VnApplicationBase
{
public:
    int FindNodeByName(VnNodeRef& out, const char* pcName) override
    {
        auto it = m_nodes.find(pcName ? pcName : "");
        out = it == m_nodes.end() ? nullptr : it->second;
        return out.Get() ? 1 : 0;
    }
    std::map<std::string, VnNodeBase*> m_nodes;
};

class NodeReferenceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pApplication = new NameApplication();
        m_pApplication->SetState(0);
    }
    void TearDown() override
    {
        VnAttributeTypeRegistry::GetInstance().GetFixups().Clear();
        delete m_pApplication; // flushes the delete queue
    }
    void Flush() { m_pApplication->GetDeleteQueue()->Clear(); }

    NameApplication* m_pApplication = nullptr;
};

inline VnAttribute* DeclareRef(VnAttribute& root, AttrCountedNode& prototype)
{
    root.SetMember(static_cast<VnNodeBase*>(&prototype));
    return root.AddChild(VnAttributeDesc("m_ref", VnAttributeType(VN_ATTR_NODEREF), &prototype.m_ref));
}

// Paths relative to "C:\proj\" for writing; made absolute under "/abs/" for reading.
class ProjectPaths : public VnAttributePathServices
{
public:
    int MakeRelativePath(const char* pcPath, VnString& out) override
    {
        const std::string path = pcPath;
        if (path.rfind("C:\\proj\\", 0) != 0) return 0;
        out = path.substr(8).c_str();
        return 1;
    }
    int MakeAbsolutePath(const char* pcPath, VnString& out) override
    {
        if (pcPath[0] == '/') return 0;
        out = (std::string("/abs/") + pcPath).c_str();
        return 1;
    }
};
