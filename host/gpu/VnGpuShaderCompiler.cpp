/*
 * Compiles shader model 2 and 3 HLSL to GLSL 4.50 in two steps: glslang parses and links the
 * source into SPIR-V, and SPIRV-Cross writes that out as GLSL. The back end first renames
 * variables, sets bindings and collects the reflection, because the generated text is then patched
 * by searching for those names. Constants become reads of one vec4 array, and a new main() moves
 * values between GL's interface and plain globals around the shader's own main. Both stages take
 * varying locations from one fixed table, so shaders compiled apart still meet. Compile runs both
 * steps under one process-wide lock.
 */
#include "host/gpu/VnGpuShaderCompiler.h"

// Debian's glslang is built with its HLSL front end; its headers show the HLSL members only under this flag.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>

namespace
{

// As a function-local static the mutex is built on first use, so a compile started during another
// file's static initialisation still finds it ready.
std::mutex& CompilerMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}

void EnsureGlslangProcess()
{
    // glslang keeps process-wide symbol tables; they are built once and kept for the life of the program.
    static const bool s_bReady = glslang::InitializeProcess();
    (void)s_bReady;
}

// HLSL semantics ignore case, so they are compared in upper case. The cast to unsigned char
// matters: toupper is undefined for negative values other than EOF.
std::string ToUpper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compile uses this to hold macro names and the entry point to one plain word. A macro name such
// as "F(x)" or "A B" would change the meaning of the #define line built from it. An empty string
// fails.
bool IsIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// "TEXCOORD12" -> ("TEXCOORD", 12); a semantic without digits has index 0. Shader model 3's "_centroid"
// suffix only changes how the value is sampled, not where it travels.
bool HasCentroidSuffix(const std::string& sUpper)
{
    // Expects upper-case text, so callers run ToUpper first. A bare "_CENTROID" does not count as
    // a suffix, since no semantic name would be left in front of it.
    static const std::string s_sSuffix = "_CENTROID";
    return sUpper.size() > s_sSuffix.size() &&
           sUpper.compare(sUpper.size() - s_sSuffix.size(), s_sSuffix.size(), s_sSuffix) == 0;
}

void SplitSemantic(const std::string& sSemantic, std::string& rsName, uint32_t& ruiIndex)
{
    // Traced: "TexCoord12_centroid" becomes "TEXCOORD12_CENTROID", loses its last 9 characters,
    // and the scan back over the digits stops at position 8, which gives the name "TEXCOORD" and
    // the index 12.
    std::string sUpper = ToUpper(sSemantic);
    if (HasCentroidSuffix(sUpper)) sUpper.resize(sUpper.size() - 9);
    size_t uiEnd = sUpper.size();
    while (uiEnd > 0 && std::isdigit(static_cast<unsigned char>(sUpper[uiEnd - 1]))) --uiEnd;
    rsName = sUpper.substr(0, uiEnd);
    ruiIndex = 0;
    const std::string sDigits = sUpper.substr(uiEnd);
    // More than three digits become 1000, which keeps stoul from overflowing. That value lies
    // above the indices accepted for vertex inputs and varyings, so those checks refuse the
    // semantic later.
    if (!sDigits.empty()) ruiIndex = sDigits.size() > 3 ? 1000u : static_cast<uint32_t>(std::stoul(sDigits));
}

// Matches the whole upper-case name without its digits, so POSITION and POSITIONT stay apart. With
// no match reUsage is left as it was, and the caller must test the result.
bool UsageFromName(const std::string& sName, VnGpuShaderUsage& reUsage)
{
    static const struct
    {
        const char* m_pszName;
        VnGpuShaderUsage m_eUsage;
    } s_Table[] = {
        {"POSITION", VnGpuShaderUsage::Position},
        {"BLENDWEIGHT", VnGpuShaderUsage::BlendWeight},
        {"BLENDINDICES", VnGpuShaderUsage::BlendIndices},
        {"NORMAL", VnGpuShaderUsage::Normal},
        {"PSIZE", VnGpuShaderUsage::PSize},
        {"TEXCOORD", VnGpuShaderUsage::TexCoord},
        {"TANGENT", VnGpuShaderUsage::Tangent},
        {"BINORMAL", VnGpuShaderUsage::Binormal},
        {"TESSFACTOR", VnGpuShaderUsage::TessFactor},
        {"POSITIONT", VnGpuShaderUsage::PositionT},
        {"COLOR", VnGpuShaderUsage::Color},
        {"FOG", VnGpuShaderUsage::Fog},
        {"DEPTH", VnGpuShaderUsage::Depth},
        {"SAMPLE", VnGpuShaderUsage::Sample},
    };
    for (const auto& rEntry : s_Table) {
        if (sName == rEntry.m_pszName) {
            reUsage = rEntry.m_eUsage;
            return true;
        }
    }
    return false;
}

// The limits the back end checks a shader against: registers are counted from 0, so a limit of 32
// constants means c0 to c31.
struct ProfileInfo
{
    VnGpuShaderStage m_eStage;
    int m_iMajor;
    uint32_t m_uiConstantRegisters;
    uint32_t m_uiSamplers;
};

// Knows exactly these four names, in lower case; rInfo is untouched for others. A row holds stage,
// major version, constant registers and samplers. ps_2_0 thus allows s0 to s15, while vs_2_0 has
// no sampler at all and a vertex shader that reads one under it fails in MapSamplers.
bool ParseProfile(const std::string& sProfile, ProfileInfo& rInfo)
{
    static const struct
    {
        const char* m_pszName;
        ProfileInfo m_Info;
    } s_Table[] = {
        {"vs_2_0", {VnGpuShaderStage::Vertex, 2, 256, 0}},
        {"vs_3_0", {VnGpuShaderStage::Vertex, 3, 256, 4}},
        {"ps_2_0", {VnGpuShaderStage::Pixel, 2, 32, 16}},
        {"ps_3_0", {VnGpuShaderStage::Pixel, 3, 224, 16}},
    };
    for (const auto& rEntry : s_Table) {
        if (sProfile == rEntry.m_pszName) {
            rInfo = rEntry.m_Info;
            return true;
        }
    }
    return false;
}

// An empty result means that the base type is not supported, and callers use it as their type
// test. Only the base type and vector size are looked at (an Int of size 3 gives "ivec3"), so
// matrix columns and array sizes must be checked by the caller.
std::string GlslType(const spirv_cross::SPIRType& rType)
{
    std::string sScalar;
    std::string sVector;
    switch (rType.basetype) {
    case spirv_cross::SPIRType::Float:
        sScalar = "float";
        sVector = "vec";
        break;
    case spirv_cross::SPIRType::Int:
        sScalar = "int";
        sVector = "ivec";
        break;
    case spirv_cross::SPIRType::UInt:
        sScalar = "uint";
        sVector = "uvec";
        break;
    case spirv_cross::SPIRType::Boolean:
        sScalar = "bool";
        sVector = "bvec";
        break;
    default:
        return std::string();
    }
    if (rType.vecsize == 1) return sScalar;
    return sVector + std::to_string(rType.vecsize);
}

const char* Swizzle(uint32_t uiComponents)
{
    // Entry 0 repeats "x" and the index is capped at 4, so the lookup stays inside the table for
    // any count.
    static const char* const s_Swizzles[] = {"x", "x", "xy", "xyz", "xyzw"};
    return s_Swizzles[std::min(uiComponents, 4u)];
}

// Widens a value of 1..4 components to a vec4 filled as D3D fills registers: (0, 0, 0, 1).
std::string WidenToVec4(const std::string& sValue, const std::string& sType, uint32_t uiComponents)
{
    // The inner constructors also convert other scalar types: an ivec3 named v gives
    // "vec4(vec3(v), 1.0)". Four components need no filling, only a conversion when the type is
    // not vec4 already.
    switch (uiComponents) {
    case 1:
        return "vec4(float(" + sValue + "), 0.0, 0.0, 1.0)";
    case 2:
        return "vec4(vec2(" + sValue + "), 0.0, 1.0)";
    case 3:
        return "vec4(vec3(" + sValue + "), 1.0)";
    default:
        return sType == "vec4" ? sValue : "vec4(" + sValue + ")";
    }
}

// A stage variable whose declaration the GLSL must lose: it becomes a plain global that main() fills from or
// copies to the real interface.
struct Rewired
{
    std::string m_sName;
    std::string m_sType;
};

// Turns "layout(location = 3) in vec2 name;" into "vec2 name;".
bool MakePlainGlobal(std::string& rsGlsl, const Rewired& rVar)
{
    // The space in front and the semicolon behind make this a whole-name match, so looking for
    // vn_Io1 does not stop at vn_Io10.
    const std::string sTail = " " + rVar.m_sName + ";";
    size_t uiPos = 0;
    while ((uiPos = rsGlsl.find(sTail, uiPos)) != std::string::npos) {
        const size_t uiLineStart = rsGlsl.rfind('\n', uiPos) == std::string::npos ? 0 : rsGlsl.rfind('\n', uiPos) + 1;
        const size_t uiLineEnd = uiPos + sTail.size();
        const std::string sLine = rsGlsl.substr(uiLineStart, uiLineEnd - uiLineStart);
        // An ordinary statement can end the same way, "x = vn_Io0;" for one. The line is taken as
        // the declaration only when it also holds an in or out qualifier; otherwise the search
        // goes on behind it.
        if (sLine.find(" in ") != std::string::npos || sLine.find(" out ") != std::string::npos ||
            sLine.rfind("in ", 0) == 0 || sLine.rfind("out ", 0) == 0) {
            rsGlsl.replace(uiLineStart, uiLineEnd - uiLineStart, rVar.m_sType + " " + rVar.m_sName + ";");
            return true;
        }
        uiPos = uiLineEnd;
    }
    return false;
}

// Text gathered while inputs and outputs are mapped, before any GLSL exists; WriteText and
// AddInterface put it in place afterwards. Each piece is a whole line with its own indentation and
// line end, so pieces can simply be appended.
struct StageWork
{
    std::string m_sPreMain;  // statements before the shader's own main
    std::string m_sPostMain; // statements after it
    std::string m_sGlobals;  // interface declarations added
    std::vector<Rewired> m_Rewired;
};

// Each qualifier ends in a space, so the result can stand directly in front of "in"; it is empty
// when the variable carries none of the three decorations.
std::string Interp(const spirv_cross::CompilerGLSL& rCompiler, spirv_cross::ID id)
{
    std::string s;
    if (rCompiler.has_decoration(id, spv::DecorationFlat)) s += "flat ";
    if (rCompiler.has_decoration(id, spv::DecorationNoPerspective)) s += "noperspective ";
    if (rCompiler.has_decoration(id, spv::DecorationCentroid)) s += "centroid ";
    return s;
}

// Adds a message to the caller's error text and returns false, so that a check can report and give
// up in one return statement. It holds a reference, so the string must outlive it.
class Failure
{
public:
    explicit Failure(std::string& rs) : m_rs(rs) {}
    bool operator()(const std::string& sWhat)
    {
        m_rs += sWhat;
        // Messages come with or without their own line end; this keeps the next one from running
        // on in the same line.
        if (m_rs.empty() || m_rs.back() != '\n') m_rs += '\n';
        return false;
    }

private:
    std::string& m_rs;
};

// Describes one constant in terms of bytes, with 16 bytes to a register. MapConstants fills it
// from the SPIR-V type, and after that ElementExpression needs nothing else to write the register
// reads.
struct ConstantMember
{
    std::string m_sHlslName;
    std::string m_sToken;    // unique member name while SPIRV-Cross writes the text
    uint32_t m_uiOffset = 0; // bytes
    spirv_cross::SPIRType::BaseType m_eBase = spirv_cross::SPIRType::Float;
    uint32_t m_uiVecSize = 4; // rows of a matrix
    // A value of 1 also marks a scalar or a vector; ElementExpression and ElementType take the
    // matrix path only above it.
    uint32_t m_uiColumns = 1;
    bool m_bRowMajor = false; // GL's sense: each register holds a row of the GLSL matrix
    uint32_t m_uiMatrixStride = 16;
    uint32_t m_uiArraySize = 0; // 0: no array
    uint32_t m_uiArrayStride = 16;
};

struct ConstantFile
{
    std::string m_sBlock; // empty: the shader declares no constant
    // Uses in the generated text are spelled instance, dot, token, which is what RewriteConstants
    // searches for. The instance is vn_vc in a vertex shader and vn_pc in a pixel shader.
    std::string m_sInstance;
    uint32_t m_uiBinding = 0;
    std::vector<ConstantMember> m_Members;
};

// GLSL names the columns first: 4 columns of 3 rows make "mat4x3", and a square matrix shortens to
// "mat4".
std::string MatrixType(uint32_t uiColumns, uint32_t uiRows)
{
    if (uiColumns == uiRows) return "mat" + std::to_string(uiColumns);
    return "mat" + std::to_string(uiColumns) + "x" + std::to_string(uiRows);
}

// The register reads of one element at byte offset uiOffset; riLast gets the highest register read. Offsets
// inside a register (constants packed by the compiler when they have no register of their own) pick the
// components from there.
std::string ElementExpression(const ConstantMember& rMember, const std::string& sFile, uint32_t uiOffset,
                              int32_t& riLast)
{
    // Example: a float2 at byte 24 lies in register 1 (24 / 16) and starts at component 2 (8 / 4),
    // so it reads vn_c[1].zw. The start is capped so that the swizzle stays inside the register,
    // and a full four-component read needs no swizzle.
    auto Register = [&](uint32_t uiByte, uint32_t uiCount) {
        const uint32_t uiRegister = uiByte / 16;
        const uint32_t uiFirst = std::min((uiByte % 16) / 4, 4u - std::min(uiCount, 4u));
        riLast = std::max(riLast, static_cast<int32_t>(uiRegister));
        std::string s = sFile + "[" + std::to_string(uiRegister) + "]";
        if (uiFirst != 0 || uiCount != 4) s += "." + std::string("xyzw").substr(uiFirst, uiCount);
        return s;
    };
    if (rMember.m_uiColumns == 1) {
        spirv_cross::SPIRType Type;
        Type.basetype = rMember.m_eBase;
        Type.vecsize = rMember.m_uiVecSize;
        const std::string sRead = Register(uiOffset, rMember.m_uiVecSize);
        // The register array holds floats, so other types are converted on reading: an int at c5
        // of a vertex shader becomes int(vn_vc.vn_c[5].x).
        return rMember.m_eBase == spirv_cross::SPIRType::Float ? sRead : GlslType(Type) + "(" + sRead + ")";
    }
    const uint32_t uiColumns = rMember.m_uiColumns;
    const uint32_t uiRows = rMember.m_uiVecSize;
    std::string s;
    // Each register holds a row here, but a GLSL matrix constructor takes columns. The matrix is
    // therefore built with its rows as columns and then turned: 4 columns by 3 rows becomes
    // transpose(mat3x4(r0, r1, r2)), which has the type mat4x3 again.
    if (rMember.m_bRowMajor) {
        s = "transpose(" + MatrixType(uiRows, uiColumns) + "(";
        for (uint32_t j = 0; j < uiRows; ++j)
            s += (j ? ", " : "") + Register(uiOffset + j * rMember.m_uiMatrixStride, uiColumns);
        return s + "))";
    }
    // Here each register is already a column; with 3 rows, only .xyz of each register is read.
    s = MatrixType(uiColumns, uiRows) + "(";
    for (uint32_t k = 0; k < uiColumns; ++k)
        s += (k ? ", " : "") + Register(uiOffset + k * rMember.m_uiMatrixStride, uiRows);
    return s + ")";
}

// Must name the same type that ElementExpression yields, because it serves as the return type of
// the index helpers and in the constructor for whole arrays. Change the two together.
std::string ElementType(const ConstantMember& rMember)
{
    if (rMember.m_uiColumns > 1) return MatrixType(rMember.m_uiColumns, rMember.m_uiVecSize);
    spirv_cross::SPIRType Type;
    Type.basetype = rMember.m_eBase;
    Type.vecsize = rMember.m_uiVecSize;
    return GlslType(Type);
}

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces the block SPIRV-Cross declared with the register array and every member use with its reads.
bool RewriteConstants(std::string& rsGlsl, const ConstantFile& rFile, VnGpuShaderReflection& rReflection,
                      std::string& rsWhy)
{
    // Each member gets its own pass over the text. Uses carry the instance name in front of the
    // token while the block's declaration holds the bare token, so these passes leave the
    // declaration alone and it is replaced at the end.
    const std::string sFile = rFile.m_sInstance + ".vn_c";
    std::string sHelpers;
    int32_t iHighest = -1;
    for (const ConstantMember& rMember : rFile.m_Members) {
        const std::string sUse = rFile.m_sInstance + "." + rMember.m_sToken;
        bool bUsed = false;
        int32_t iLast = -1;
        size_t uiPos = 0;
        while ((uiPos = rsGlsl.find(sUse, uiPos)) != std::string::npos) {
            const size_t uiEnd = uiPos + sUse.size();
            // Tokens are numbered, so the search for vn_k1 also hits the start of vn_k10; a
            // following identifier character means another member.
            if (uiEnd < rsGlsl.size() && IsIdentifierChar(rsGlsl[uiEnd])) {
                uiPos = uiEnd;
                continue;
            }
            bUsed = true;
            std::string sReplacement;
            size_t uiReplaceEnd = uiEnd;
            if (rMember.m_uiArraySize == 0) {
                // The parentheses keep the read together when a swizzle or an operator follows:
                // vn_vc.vn_k0.x becomes (vn_vc.vn_c[0]).x.
                sReplacement.push_back('(');
                sReplacement += ElementExpression(rMember, sFile, rMember.m_uiOffset, iLast);
                sReplacement.push_back(')');
            } else if (uiEnd < rsGlsl.size() && rsGlsl[uiEnd] == '[') {
                // Brackets are counted so that an index which itself indexes something, as in
                // k[n[1]], ends at the outer closing bracket and not at the first one.
                int iDepth = 0;
                size_t uiClose = uiEnd;
                for (; uiClose < rsGlsl.size(); ++uiClose) {
                    if (rsGlsl[uiClose] == '[')
                        ++iDepth;
                    else if (rsGlsl[uiClose] == ']' && --iDepth == 0)
                        break;
                }
                if (uiClose >= rsGlsl.size()) {
                    rsWhy = "GLSL generation failed: unbalanced index of constant '" + rMember.m_sHlslName + "'";
                    return false;
                }
                // The index may be any expression known only at run time, so it goes to a helper
                // function, written below once per array. The int() lets an unsigned index match
                // the helper's parameter.
                sReplacement = rMember.m_sToken + "_at(int(" + rsGlsl.substr(uiEnd + 1, uiClose - uiEnd - 1) + "))";
                uiReplaceEnd = uiClose + 1;
            } else {
                // The whole array as a value.
                sReplacement = ElementType(rMember) + "[" + std::to_string(rMember.m_uiArraySize) + "](";
                for (uint32_t i = 0; i < rMember.m_uiArraySize; ++i)
                    sReplacement +=
                        (i ? ", " : "") +
                        ElementExpression(rMember, sFile, rMember.m_uiOffset + i * rMember.m_uiArrayStride, iLast);
                sReplacement += ")";
            }
            rsGlsl.replace(uiPos, uiReplaceEnd - uiPos, sReplacement);
            uiPos += sReplacement.size();
        }
        // A constant that is declared but not read adds no helper and does not raise the highest
        // register.
        if (!bUsed) continue;
        if (rMember.m_uiArraySize != 0) {
            // Relative addressing reads any element, so the whole array counts as read.
            int32_t iUnused = -1;
            const uint32_t uiLastOffset = rMember.m_uiOffset + (rMember.m_uiArraySize - 1) * rMember.m_uiArrayStride;
            // Called only for its effect on iLast; the text is dropped. An array at byte 32 with 3
            // elements of stride 16 has its last element at byte 64, so c4 becomes the highest
            // register read.
            ElementExpression(rMember, sFile, uiLastOffset, iLast);
            const std::string sBase = std::to_string(rMember.m_uiOffset / 16);
            const std::string sStep = std::to_string(rMember.m_uiArrayStride / 16);
            ConstantMember Element = rMember;
            Element.m_uiOffset %= 16;
            // The element is first written against the placeholder vn_r, at its offset within a
            // register. Then each vn_r[n] becomes base plus i steps plus n: for an array of 4x4
            // matrices at c2 with a stride of 64 bytes, the second register of element i is vn_c[2
            // + i * 4 + 1].
            std::string sBody = ElementExpression(Element, "vn_r", Element.m_uiOffset, iUnused);
            // Registers of element 0 are offsets from the element's first register.
            size_t uiAt = 0;
            while ((uiAt = sBody.find("vn_r[", uiAt)) != std::string::npos) {
                const size_t uiClose = sBody.find(']', uiAt);
                const std::string sDelta = sBody.substr(uiAt + 5, uiClose - uiAt - 5);
                const std::string sIndex = sBase + " + i * " + sStep + " + " + sDelta;
                sBody.replace(uiAt, uiClose + 1 - uiAt, sFile + "[" + sIndex + "]");
                // Steps over the text just put in; the 2 stands for the brackets around the index.
                uiAt += sFile.size() + sIndex.size() + 2;
            }
            sHelpers +=
                ElementType(rMember) + " " + rMember.m_sToken + "_at(int i)\n{\n    return " + sBody + ";\n}\n\n";
        }
        iHighest = std::max(iHighest, iLast);
    }

    // Remove SPIRV-Cross's declaration of the block.
    const size_t uiName = rsGlsl.find("uniform " + rFile.m_sBlock + "\n");
    // Both searches lean on the layout SPIRV-Cross writes: the block's name ends its line, and the
    // closing brace is followed by the instance name. If a library update changed that layout, the
    // compile would stop with the error below.
    const size_t uiTail = rsGlsl.find("} " + rFile.m_sInstance + ";", uiName == std::string::npos ? 0 : uiName);
    if (uiName == std::string::npos || uiTail == std::string::npos) {
        rsWhy = "GLSL generation failed: the constant block was not found";
        return false;
    }
    const size_t uiStart = rsGlsl.rfind('\n', uiName) == std::string::npos ? 0 : rsGlsl.rfind('\n', uiName) + 1;
    const size_t uiStop = rsGlsl.find('\n', uiTail);
    std::string sDeclaration;
    // Reads up to c4 give "vec4 vn_c[5]" and a size of 80 bytes, as std140 sets the elements of a
    // vec4 array 16 bytes apart. The helpers stand behind the block because they read from it.
    // When no constant is read, the declaration is removed without a replacement and the
    // reflection's constant fields are not set here.
    if (iHighest >= 0) {
        sDeclaration = "layout(binding = " + std::to_string(rFile.m_uiBinding) + ", std140) uniform " + rFile.m_sBlock +
                       "\n{\n    vec4 vn_c[" + std::to_string(iHighest + 1) + "];\n} " + rFile.m_sInstance + ";\n\n" +
                       sHelpers;
        rReflection.m_sConstantBlock = rFile.m_sBlock;
        rReflection.m_uiConstantBinding = rFile.m_uiBinding;
        rReflection.m_uiConstantBlockSize = static_cast<uint32_t>(iHighest + 1) * 16;
        rReflection.m_iHighestConstantRegister = iHighest;
    }
    rsGlsl.replace(uiStart, (uiStop == std::string::npos ? rsGlsl.size() : uiStop + 1) - uiStart, sDeclaration);
    return true;
}

// Parses and links the HLSL and leaves its SPIR-V in rSpirv. Log text is added only when a step
// fails, so warnings from a good compile are not passed on and the error string stays empty on
// success.
bool FrontEnd(const VnGpuShaderSource& rSource, const ProfileInfo& rProfile, std::vector<uint32_t>& rSpirv,
              std::string& rsLog)
{
    const EShLanguage eLanguage = rProfile.m_eStage == VnGpuShaderStage::Vertex ? EShLangVertex : EShLangFragment;
    std::string sPreamble;
    for (const VnGpuShaderMacro& rMacro : rSource.m_Macros)
        sPreamble += "#define " + rMacro.m_sName + " " + rMacro.m_sDefinition + "\n";

    glslang::TShader Shader(eLanguage);
    // glslang keeps these pointers, and the one to the preamble, instead of copying the text, so
    // the strings behind them must stay alive and unchanged until parse has run.
    const char* pszText = rSource.m_sText.c_str();
    const int iLength = static_cast<int>(rSource.m_sText.size());
    const char* pszName = rSource.m_sFileName.c_str();
    Shader.setStringsWithLengthsAndNames(&pszText, &iLength, &pszName, 1);
    Shader.setPreamble(sPreamble.c_str());
    // The first call sets the entry name in the output, the second the function to look for in the
    // source. Both get the same name, so the function is not renamed on the way.
    Shader.setEntryPoint(rSource.m_sEntry.c_str());
    Shader.setSourceEntryPoint(rSource.m_sEntry.c_str());
    Shader.setEnvInput(glslang::EShSourceHlsl, eLanguage, glslang::EShClientVulkan, 100);
    Shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    Shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Semantics travel into SPIR-V as decorations, so interface locations can be chosen by semantic below.
    Shader.setEnvTargetHlslFunctionality1();
    // Registers are honoured as written: c registers become block offsets, s registers texture units.
    Shader.setAutoMapBindings(false);
    Shader.setAutoMapLocations(false);

    const EShMessages eMessages =
        static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslDX9Compatible);
    if (!Shader.parse(GetDefaultResources(), 100, false, eMessages)) {
        rsLog += Shader.getInfoLog();
        return false;
    }
    // Declared after Shader so that it is destroyed first; glslang requires a linked program to go
    // before the shaders added to it.
    glslang::TProgram Program;
    Program.addShader(&Shader);
    if (!Program.link(eMessages)) {
        rsLog += Shader.getInfoLog();
        rsLog += Program.getInfoLog();
        return false;
    }
    // glslang only warns when the entry point is missing; D3DX fails, and so do we.
    const std::string sLinkLog = std::string(Shader.getInfoLog()) + Program.getInfoLog();
    if (sLinkLog.find("Entry point not found") != std::string::npos) {
        rsLog += "entry point '" + rSource.m_sEntry + "' not found\n" + sLinkLog;
        return false;
    }
    glslang::SpvOptions Options;
    Options.validate = false;
    spv::SpvBuildLogger Logger;
    glslang::GlslangToSpv(*Program.getIntermediate(eLanguage), rSpirv, &Logger, &Options);
    const std::string sSpvMessages = Logger.getAllMessages();
    // GlslangToSpv returns no status, so an empty result is the sign of failure. Messages that
    // come with a filled result are not reported.
    if (rSpirv.empty()) {
        rsLog += sSpvMessages;
        return false;
    }
    return true;
}

// Turns one stage's SPIR-V into the finished GLSL: constants become reads of one register array, samplers go to
// the texture unit of their register, inputs and outputs get locations by semantic, and the text is wrapped in a
// main() that moves values between the D3D-shaped variables and GL's interface.
class BackEnd
{
public:
    // Takes over the SPIR-V but keeps references to the profile, the output and the log, which
    // must outlive the object. The mapping steps write straight into the caller's reflection, so a
    // failed run can leave it partly filled; Compile then resets it.
    BackEnd(const ProfileInfo& rProfile, std::vector<uint32_t>&& rSpirv, VnGpuCompiledShader& rOut, std::string& rsLog)
        : m_rProfile(rProfile), m_bVertex(rProfile.m_eStage == VnGpuShaderStage::Vertex), m_Compiler(std::move(rSpirv)),
          m_rOut(rOut), m_rReflection(rOut.m_Reflection), m_Fail(rsLog)
    {}

    bool Run()
    {
        // The target is desktop GLSL 4.50 with OpenGL rules. Binding layouts are part of the
        // language at that version, so the 420pack extension is not needed for them.
        spirv_cross::CompilerGLSL::Options Options;
        Options.version = 450;
        Options.es = false;
        Options.vulkan_semantics = false;
        Options.enable_420pack_extension = false;
        m_Compiler.set_common_options(Options);

        // Only what the entry point reaches counts, as D3DX drops unused samplers and constants.
        const auto Active = m_Compiler.get_active_interface_variables();
        m_Compiler.set_enabled_interface_variables(Active);
        m_Resources = m_Compiler.get_shader_resources(Active);
        // The order matters, and the chain stops at the first failure. Names and decorations must
        // be changed before WriteText, because the text is generated from them. MapInputs goes
        // before MapOutputs, which clears the claimed locations and then sorts the varyings of
        // either stage.
        return MapConstants() && MapSamplers() && MapInputs() && MapOutputs() && WriteText();
    }

private:
    // Gives the variable a unique name that can be found again in the generated text, and drops
    // its location because it will end up as a plain global. MakePlainGlobal later expects one
    // declaration for each entry recorded here.
    Rewired Rewire(spirv_cross::ID id, const spirv_cross::SPIRType& rType)
    {
        Rewired Var{"vn_Io" + std::to_string(m_uiRewired++), GlslType(rType)};
        m_Compiler.set_name(id, Var.m_sName);
        m_Compiler.unset_decoration(id, spv::DecorationLocation);
        m_Work.m_Rewired.push_back(Var);
        return Var;
    }

    bool CheckScalarOrVector(const spirv_cross::Resource& rRes, const spirv_cross::SPIRType& rType)
    {
        // GlslType looks at neither arrays nor columns, so they are tested here beside it. Structs
        // fail as well, since GlslType returns an empty string for them.
        if (!rType.array.empty() || rType.columns != 1 || GlslType(rType).empty())
            return m_Fail("'" + rRes.name + "': only scalar and vector values can pass through a shader's interface");
        return true;
    }

    bool ClaimLocation(int32_t iLocation, const std::string& sSemantic)
    {
        // Semantics that are spelled differently can still meet in one location: TEXCOORD0 and
        // TEXCOORD0_centroid both map to 0, and the second one is refused.
        if (std::find(m_UsedLocations.begin(), m_UsedLocations.end(), iLocation) != m_UsedLocations.end())
            return m_Fail("semantic " + sSemantic + " is used twice");
        m_UsedLocations.push_back(iLocation);
        return true;
    }

    bool MapConstants()
    {
        // m_Constants. D3D code may declare them in any register order and may alias registers under two names
        // (a matrix and its rows, say); a GL block allows neither. So every constant becomes an expression over one
        // register array, `vec4 vn_c[N]`, exactly as D3D reads its register file.
        ConstantFile Constants;
        m_Constants.m_sInstance = m_bVertex ? "vn_vc" : "vn_pc";
        for (const spirv_cross::Resource& rBlock : m_Resources.uniform_buffers) {
            const spirv_cross::SPIRType& rType = m_Compiler.get_type(rBlock.base_type_id);
            const std::string sBlockName = m_Compiler.get_name(rBlock.base_type_id);
            // glslang gathers loose globals in a block named $Global. A uniform block under
            // another name was declared as a constant buffer in the source.
            if (sBlockName != "$Global" && rBlock.name != "$Global")
                return m_Fail("'" + rBlock.name + "': constant buffers do not exist in shader models 2 and 3");
            m_Constants.m_sBlock =
                m_bVertex ? VnGpuShaderCompiler::kVertexConstantBlock : VnGpuShaderCompiler::kPixelConstantBlock;
            m_Constants.m_uiBinding =
                m_bVertex ? VnGpuShaderCompiler::kVertexConstantBinding : VnGpuShaderCompiler::kPixelConstantBinding;
            m_Compiler.set_name(rBlock.base_type_id, m_Constants.m_sBlock);
            m_Compiler.set_name(rBlock.id, m_Constants.m_sInstance);
            m_Compiler.set_decoration(rBlock.id, spv::DecorationBinding, m_Constants.m_uiBinding);
            for (uint32_t i = 0; i < rType.member_types.size(); ++i) {
                const spirv_cross::SPIRType& rMember = m_Compiler.get_type(rType.member_types[i]);
                ConstantMember Member;
                // Must be read before set_member_name puts the token in its place further down;
                // error messages show the name from the source.
                Member.m_sHlslName = m_Compiler.get_member_name(rBlock.base_type_id, i);
                Member.m_sToken = "vn_k" + std::to_string(i);
                Member.m_uiOffset = m_Compiler.type_struct_member_offset(rType, i);
                Member.m_eBase = rMember.basetype;
                Member.m_uiVecSize = rMember.vecsize;
                Member.m_uiColumns = rMember.columns;
                // SPIR-V's RowMajor and HLSL's row_major are opposite views of a matrix, because
                // glslang swaps rows and columns when it reads HLSL. The flag describes the GLSL
                // matrix, which is what ElementExpression builds.
                Member.m_bRowMajor = m_Compiler.has_member_decoration(rBlock.base_type_id, i, spv::DecorationRowMajor);
                if (rMember.columns > 1)
                    Member.m_uiMatrixStride = m_Compiler.type_struct_member_matrix_stride(rType, i);
                // array.size() counts dimensions, so arrays of arrays fail here. Matrices pass
                // only with float elements, since MatrixType can spell no others.
                if (rMember.basetype == spirv_cross::SPIRType::Struct || rMember.array.size() > 1 ||
                    GlslType(rMember).empty() ||
                    (rMember.columns > 1 && rMember.basetype != spirv_cross::SPIRType::Float))
                    return m_Fail("constant '" + Member.m_sHlslName +
                                  "': only scalars, vectors, matrices and arrays of them are supported");
                if (!rMember.array.empty()) {
                    // The size must be a literal, because RewriteConstants multiplies with it to
                    // find the last register. Zero is refused since ConstantMember uses it to mark
                    // a member that is no array.
                    if (!rMember.array_size_literal[0] || rMember.array[0] == 0)
                        return m_Fail("constant '" + Member.m_sHlslName + "': arrays need a fixed size");
                    Member.m_uiArraySize = rMember.array[0];
                    Member.m_uiArrayStride = m_Compiler.type_struct_member_array_stride(rType, i);
                }
                m_Compiler.set_member_name(rBlock.base_type_id, i, Member.m_sToken);
                m_Constants.m_Members.push_back(Member);
            }
        }
        if (!m_Resources.storage_buffers.empty() || !m_Resources.separate_images.empty() ||
            !m_Resources.separate_samplers.empty() || !m_Resources.storage_images.empty())
            return m_Fail(
                "textures, samplers and buffers other than sampler2D, samplerCUBE and sampler3D at register(sN) "
                "are not available in shader models 2 and 3");
        return true;
    }

    bool MapSamplers()
    {
        // Samplers: combined texture-samplers at the texture unit of their register.
        for (const spirv_cross::Resource& rSampler : m_Resources.sampled_images) {
            const spirv_cross::SPIRType& rType = m_Compiler.get_type(rSampler.type_id);
            VnGpuShaderSampler Sampler;
            // The binding still holds the number from register(sN) at this point; it is
            // overwritten with the texture unit below, so it must be read first.
            Sampler.m_uiRegister = m_Compiler.get_decoration(rSampler.id, spv::DecorationBinding);
            Sampler.m_sGlslName = m_Compiler.get_name(rSampler.id);
            if (!rType.array.empty()) return m_Fail("'" + rSampler.name + "': sampler arrays are not supported");
            switch (rType.image.dim) {
            case spv::Dim2D:
                Sampler.m_eKind = VnGpuSamplerKind::Texture2D;
                break;
            case spv::DimCube:
                Sampler.m_eKind = VnGpuSamplerKind::TextureCube;
                break;
            case spv::Dim3D:
                Sampler.m_eKind = VnGpuSamplerKind::Texture3D;
                break;
            default:
                return m_Fail("'" + rSampler.name + "': only 2D, cube and volume samplers are supported");
            }
            // Registers count from 0: with 16 samplers s15 is the last to pass, and with a limit
            // of 0, as in vs_2_0, even s0 fails.
            if (Sampler.m_uiRegister >= m_rProfile.m_uiSamplers)
                return m_Fail("sampler '" + rSampler.name + "' at s" + std::to_string(Sampler.m_uiRegister) +
                              " is beyond the " + std::to_string(m_rProfile.m_uiSamplers) + " samplers of the profile");
            // Vertex samplers are shifted by a fixed base: s2 goes to unit 2 in a pixel shader and
            // to base + 2 in a vertex shader. The reflection keeps both numbers, so the device can
            // go from the register to the unit.
            Sampler.m_uiTextureUnit =
                Sampler.m_uiRegister + (m_bVertex ? VnGpuShaderCompiler::kVertexSamplerUnitBase : 0);
            m_Compiler.set_decoration(rSampler.id, spv::DecorationBinding, Sampler.m_uiTextureUnit);
            for (const VnGpuShaderSampler& rOther : m_rReflection.m_Samplers)
                if (rOther.m_uiRegister == Sampler.m_uiRegister)
                    return m_Fail("samplers '" + rOther.m_sGlslName + "' and '" + Sampler.m_sGlslName +
                                  "' share register s" + std::to_string(Sampler.m_uiRegister));
            m_rReflection.m_Samplers.push_back(Sampler);
        }
        // Sorting by register makes the reflection independent of the order in which SPIRV-Cross
        // lists the samplers.
        std::sort(
            m_rReflection.m_Samplers.begin(), m_rReflection.m_Samplers.end(),
            [](const VnGpuShaderSampler& a, const VnGpuShaderSampler& b) { return a.m_uiRegister < b.m_uiRegister; });
        return true;
    }

    // A stage variable's semantic, split into its name and index ("TEXCOORD3": "TEXCOORD", 3).
    struct Semantic
    {
        std::string m_sText;
        std::string m_sName;
        uint32_t m_uiIndex = 0;
    };

    Semantic SemanticOf(spirv_cross::ID id) const
    {
        Semantic Sem;
        // glslang writes this decoration because FrontEnd calls setEnvTargetHlslFunctionality1.
        // Without it the text would be empty and no input or output could be matched by semantic.
        Sem.m_sText = m_Compiler.get_decoration_string(id, spv::DecorationUserSemantic);
        SplitSemantic(Sem.m_sText, Sem.m_sName, Sem.m_uiIndex);
        return Sem;
    }

    bool MapInputs()
    {
        // Inputs, in the order glslang laid them out (the order of declaration).
        std::vector<spirv_cross::Resource> Inputs(m_Resources.stage_inputs.begin(), m_Resources.stage_inputs.end());
        // This order decides the location numbers of vertex inputs. The sort has to run before the
        // loop, since Rewire removes the decoration it compares.
        std::stable_sort(Inputs.begin(), Inputs.end(),
                         [&](const spirv_cross::Resource& a, const spirv_cross::Resource& b) {
                             return m_Compiler.get_decoration(a.id, spv::DecorationLocation) <
                                    m_Compiler.get_decoration(b.id, spv::DecorationLocation);
                         });
        for (const spirv_cross::Resource& rInput : Inputs) {
            const spirv_cross::SPIRType& rType = m_Compiler.get_type(rInput.type_id);
            if (!CheckScalarOrVector(rInput, rType)) return false;
            const Semantic Sem = SemanticOf(rInput.id);
            if (!(m_bVertex ? MapVertexInput(rInput, rType, Sem) : MapPixelInput(rInput, rType, Sem))) return false;
        }
        std::sort(m_rReflection.m_Inputs.begin(), m_rReflection.m_Inputs.end(),
                  [](const VnGpuShaderInput& a, const VnGpuShaderInput& b) { return a.m_uiLocation < b.m_uiLocation; });
        return true;
    }

    // A vertex input is fed by the declaration element of the same usage and index.
    bool MapVertexInput(const spirv_cross::Resource& rInput, const spirv_cross::SPIRType& rType, const Semantic& rSem)
    {
        const std::string& sSemantic = rSem.m_sText;
        const uint32_t uiIndex = rSem.m_uiIndex;
        VnGpuShaderInput Input;
        // A usage index goes up to 15. The 1000 that SplitSemantic gives for overlong digits is
        // refused here too.
        if (!UsageFromName(rSem.m_sName, Input.m_eUsage) || uiIndex > 15)
            return m_Fail("vertex input '" + rInput.name + "' has semantic '" + sSemantic +
                          "', which no vertex declaration can feed");
        for (const VnGpuShaderInput& rOther : m_rReflection.m_Inputs)
            if (rOther.m_eUsage == Input.m_eUsage && rOther.m_uiUsageIndex == uiIndex)
                return m_Fail("semantic " + sSemantic + " is used twice");
        Input.m_uiUsageIndex = uiIndex;
        // Locations count up in the order of declaration: the first input gets 0, the next 1. The
        // usage and index stored beside it are what ties a location to an element of the vertex
        // declaration.
        Input.m_uiLocation = static_cast<uint32_t>(m_rReflection.m_Inputs.size());
        Input.m_uiComponents = rType.vecsize;
        m_rReflection.m_Inputs.push_back(Input);
        const Rewired Var = Rewire(rInput.id, rType);
        const std::string sWide = "vn_Input" + std::to_string(Input.m_uiLocation);
        // A float3 NORMAL as second input gives "in vec4 vn_Input1" here and "vn_Io1 =
        // vec3(vn_Input1.xyz);" below. The attribute is a vec4 whatever type the shader asks for,
        // as GL fills components missing from the vertex data with 0, 0, 1.
        m_Work.m_sGlobals += "layout(location = " + std::to_string(Input.m_uiLocation) + ") in vec4 " + sWide + ";\n";
        m_Work.m_sPreMain +=
            "    " + Var.m_sName + " = " + Var.m_sType + "(" + sWide + "." + Swizzle(rType.vecsize) + ");\n";
        return true;
    }

    // A pixel input is a varying, or one of the values D3D gives a pixel shader (VPOS, VFACE).
    bool MapPixelInput(const spirv_cross::Resource& rInput, const spirv_cross::SPIRType& rType, const Semantic& rSem)
    {
        const std::string& sSemantic = rSem.m_sText;
        const std::string& sName = rSem.m_sName;
        const uint32_t uiIndex = rSem.m_uiIndex;
        // This branch and those for POSITION and VFACE claim no location and record no varying:
        // the value comes from a GL built-in, so no vertex output has to match it.
        if (sName == "VPOS") {
            // D3D's pixel position: integer centres, top row 0; the device's fix-up maps GL's window coordinates.
            const Rewired Var = Rewire(rInput.id, rType);
            m_rReflection.m_bUsesVPos = true;
            m_rReflection.m_sPositionFixup = VnGpuShaderCompiler::kFragCoordFixup;
            // With the default fix-up (1, 1, -0.5, -0.5) a GL pixel centre of 10.5 comes out as
            // 10. The swizzle is taken from the widened vec4, so a float2 VPOS receives just x and
            // y.
            m_Work.m_sPreMain += "    " + Var.m_sName + " = " + Var.m_sType + "(vec4(gl_FragCoord.xy * " +
                                 VnGpuShaderCompiler::kFragCoordFixup + ".xy + " +
                                 VnGpuShaderCompiler::kFragCoordFixup + ".zw, gl_FragCoord.zw)." +
                                 Swizzle(rType.vecsize) + ");\n";
            return true;
        }
        if ((sName == "POSITION" || sName == "SV_POSITION") && uiIndex == 0) {
            // Pixel stages often take the vertex stage's output struct whole; its clip position cannot reach a
            // pixel shader in D3D 9, so only unused copies of it compile there. It reads GL's window position.
            const Rewired Var = Rewire(rInput.id, rType);
            m_Work.m_sPreMain +=
                "    " + Var.m_sName + " = " + Var.m_sType + "(gl_FragCoord." + Swizzle(rType.vecsize) + ");\n";
            return true;
        }
        if (sName == "VFACE") {
            const Rewired Var = Rewire(rInput.id, rType);
            m_Work.m_sPreMain += "    " + Var.m_sName + " = " + Var.m_sType + "(gl_FrontFacing ? 1.0 : -1.0);\n";
            return true;
        }
        // The same lookup serves MapVertexOutput, and that alone makes the two stages agree.
        // POSITION1 to POSITION3 also come through here, as only index 0 is caught above.
        const int32_t iLocation = VnGpuShaderCompiler::VaryingLocation(sSemantic);
        if (iLocation < 0)
            return m_Fail("pixel input '" + rInput.name + "' has semantic '" + sSemantic +
                          "', which no vertex shader can write");
        if (!ClaimLocation(iLocation, sSemantic)) return false;
        const Rewired Var = Rewire(rInput.id, rType);
        m_rReflection.m_Varyings.push_back(static_cast<uint32_t>(iLocation));
        const std::string sWide = "vn_Varying" + std::to_string(iLocation);
        std::string sInterp = Interp(m_Compiler, rInput.id);
        // Splitting the semantic drops the suffix, so it is looked for in the full text. The
        // qualifier is added only if the SPIR-V decoration has not supplied it already.
        if (HasCentroidSuffix(ToUpper(sSemantic)) && sInterp.find("centroid") == std::string::npos)
            sInterp += "centroid ";
        m_Work.m_sGlobals +=
            "layout(location = " + std::to_string(iLocation) + ") " + sInterp + "in vec4 " + sWide + ";\n";
        m_Work.m_sPreMain +=
            "    " + Var.m_sName + " = " + Var.m_sType + "(" + sWide + "." + Swizzle(rType.vecsize) + ");\n";
        return true;
    }

    bool MapOutputs()
    {
        // Inputs and outputs number their locations separately. Without the clear, a pixel shader
        // reading TEXCOORD0 at location 0 could not write COLOR0, which is location 0 as well.
        m_UsedLocations.clear();
        m_bPosition = false;
        // The position may arrive as a SPIR-V built-in, which is not among the stage outputs. The
        // flag is then set here, and a POSITION0 output beside it counts as a second write.
        for (const spirv_cross::BuiltInResource& rBuiltIn : m_Resources.builtin_outputs)
            if (rBuiltIn.builtin == spv::BuiltInPosition) m_bPosition = true;
        for (const spirv_cross::Resource& rOutput : m_Resources.stage_outputs) {
            const spirv_cross::SPIRType& rType = m_Compiler.get_type(rOutput.type_id);
            if (!CheckScalarOrVector(rOutput, rType)) return false;
            const Semantic Sem = SemanticOf(rOutput.id);
            if (!(m_bVertex ? MapVertexOutput(rOutput, rType, Sem) : MapPixelOutput(rOutput, rType, Sem))) return false;
        }
        if (m_bVertex && !m_bPosition) return m_Fail("the vertex shader writes no POSITION");
        // VertexGlslFor searches a vertex shader's list by bisection, so it has to be sorted. In a
        // pixel shader the entries come from MapInputs and are put in order here too.
        std::sort(m_rReflection.m_Varyings.begin(), m_rReflection.m_Varyings.end());
        return true;
    }

    // A pixel shader writes colours and depth only.
    bool MapPixelOutput(const spirv_cross::Resource& rOutput, const spirv_cross::SPIRType& rType, const Semantic& rSem)
    {
        const std::string& sSemantic = rSem.m_sText;
        const std::string& sName = rSem.m_sName;
        const uint32_t uiIndex = rSem.m_uiIndex;
        if ((sName == "COLOR" || sName == "SV_TARGET") && uiIndex < 4) {
            // COLOR0 and SV_TARGET0 mean the same target and claim the same location, so a shader
            // that declares both is refused.
            if (!ClaimLocation(static_cast<int32_t>(uiIndex), sSemantic)) return false;
            // A float4 colour already has the shape of the GL output: it keeps its own variable
            // and gets just a location, with no wrapper code.
            if (rType.vecsize == 4 && rType.basetype == spirv_cross::SPIRType::Float) {
                m_Compiler.set_decoration(rOutput.id, spv::DecorationLocation, uiIndex);
                return true;
            }
            // D3D writes a whole colour register: a scalar is replicated, shorter vectors end in (0, 0, 1).
            const Rewired Var = Rewire(rOutput.id, rType);
            const std::string sColour = "vn_Colour" + std::to_string(uiIndex);
            m_Work.m_sGlobals += "layout(location = " + std::to_string(uiIndex) + ") out vec4 " + sColour + ";\n";
            // A float v gives "vec4(float(v))" and so reaches alpha as well, while a float2 gives
            // "vec4(vec2(v), 0.0, 1.0)".
            m_Work.m_sPostMain += "    " + sColour + " = " +
                                  (rType.vecsize == 1 ? "vec4(float(" + Var.m_sName + "))"
                                                      : WidenToVec4(Var.m_sName, Var.m_sType, rType.vecsize)) +
                                  ";\n";
            return true;
        }
        if (sName == "DEPTH" && uiIndex == 0) {
            const Rewired Var = Rewire(rOutput.id, rType);
            // Applied to a vector, float() takes the first component, so a DEPTH output wider than
            // a scalar uses its x.
            m_Work.m_sPostMain += "    gl_FragDepth = float(" + Var.m_sName + ");\n";
            return true;
        }
        return m_Fail("pixel output '" + rOutput.name + "' has semantic '" + sSemantic +
                      "'; only COLOR0..3 and DEPTH "
                      "can be written");
    }

    // A vertex shader writes the position, the point size and varyings.
    bool MapVertexOutput(const spirv_cross::Resource& rOutput, const spirv_cross::SPIRType& rType, const Semantic& rSem)
    {
        const std::string& sSemantic = rSem.m_sText;
        const std::string& sName = rSem.m_sName;
        const uint32_t uiIndex = rSem.m_uiIndex;
        if (sName == "POSITION" && uiIndex == 0) {
            // Set either by an earlier POSITION0 output or by the built-in that MapOutputs found.
            if (m_bPosition) return m_Fail("the position is written twice");
            m_bPosition = true;
            const std::string sPositionVar = Rewire(rOutput.id, rType).m_sName;
            m_Work.m_sPostMain +=
                "    gl_Position = " + WidenToVec4(sPositionVar, GlslType(rType), rType.vecsize) + ";\n";
            return true;
        }
        if (sName == "PSIZE" && uiIndex == 0) {
            const Rewired Var = Rewire(rOutput.id, rType);
            // gl_PointSize is a single float, so a vector passes on just its x. No varying is
            // recorded: the size does not reach the pixel shader this way.
            m_Work.m_sPostMain += "    gl_PointSize = float(" + Var.m_sName + (rType.vecsize > 1 ? ".x" : "") + ");\n";
            return true;
        }
        const int32_t iLocation = VnGpuShaderCompiler::VaryingLocation(sSemantic);
        if (iLocation < 0)
            return m_Fail("vertex output '" + rOutput.name + "' has semantic '" + sSemantic +
                          "', which cannot pass to a pixel shader");
        if (!ClaimLocation(iLocation, sSemantic)) return false;
        const Rewired Var = Rewire(rOutput.id, rType);
        m_rReflection.m_Varyings.push_back(static_cast<uint32_t>(iLocation));
        const std::string sWide = "vn_Varying" + std::to_string(iLocation);
        // Varyings travel as vec4 in both stages: a float2 TEXCOORD0 leaves as (x, y, 0, 1). A
        // pixel shader that reads more components than were written therefore finds defined
        // values.
        std::string sValue = WidenToVec4(Var.m_sName, Var.m_sType, rType.vecsize);
        // Shader model 2 colour outputs are saturated on their way to the pixel shader.
        if (sName == "COLOR" && m_rProfile.m_iMajor < 3) sValue = "clamp(" + sValue + ", 0.0, 1.0)";
        m_Work.m_sGlobals += "layout(location = " + std::to_string(iLocation) + ") out vec4 " + sWide + ";\n";
        m_Work.m_sPostMain += "    " + sWide + " = " + sValue + ";\n";
        return true;
    }

    // Generates the GLSL and fits it to the interface the steps above laid out.
    bool WriteText()
    {
        std::string sGlsl;
        try {
            // Uses the names, bindings and locations set by the mapping steps, so changes made to
            // them after this call would not show in the text.
            sGlsl = m_Compiler.compile();
        } catch (const std::exception& rError) {
            return m_Fail(std::string("GLSL generation failed: ") + rError.what());
        }

        if (!m_Constants.m_sBlock.empty()) {
            std::string sWhy;
            if (!RewriteConstants(sGlsl, m_Constants, m_rReflection, sWhy)) return m_Fail(sWhy);
        }
        // RewriteConstants finds the highest register from the constants the text reads, so this
        // check has to follow it. Under ps_2_0, with 32 registers, c31 passes and c32 fails, while
        // a constant that is declared higher but not read is not counted.
        if (m_rReflection.m_iHighestConstantRegister >= static_cast<int32_t>(m_rProfile.m_uiConstantRegisters))
            return m_Fail("constant register c" + std::to_string(m_rReflection.m_iHighestConstantRegister) +
                          " is beyond the " + std::to_string(m_rProfile.m_uiConstantRegisters) +
                          " registers of the profile");

        // The wrapper assigns to these globals or reads them. GLSL forbids writing to an "in"
        // variable, so a declaration left in place would make the finished shader fail to compile;
        // a missing one ends the work here.
        for (const Rewired& rVar : m_Work.m_Rewired)
            if (!MakePlainGlobal(sGlsl, rVar))
                return m_Fail("GLSL generation failed: the declaration of " + rVar.m_sName + " was not found");

        const std::string sMain = "void main()\n{";
        const size_t uiMain = sGlsl.find(sMain);
        // Exactly one main is expected. The rename must be done before AddInterface appends the
        // new main(), or there would be two functions of that name.
        if (uiMain == std::string::npos || sGlsl.find(sMain, uiMain + 1) != std::string::npos)
            return m_Fail("GLSL generation failed: no single main function");
        sGlsl.replace(uiMain, sMain.size(), "void vn_main()\n{");

        AddInterface(sGlsl);
        m_rOut.m_sGlsl = std::move(sGlsl);
        return true;
    }

    // Declares the interface after the version and extension lines and wraps the shader's main in one that moves
    // values between the D3D-shaped variables and GL's interface.
    void AddInterface(std::string& sGlsl)
    {
        std::string sHead;
        if (m_bVertex) {
            m_rReflection.m_sPositionFixup = VnGpuShaderCompiler::kPositionFixup;
            sHead += "out gl_PerVertex\n{\n    vec4 gl_Position;\n    float gl_PointSize;\n};\n";
            // The default leaves the position as it is: scale 1, offset 0.
            sHead += "layout(location = " + std::to_string(VnGpuShaderCompiler::kPositionFixupLocation) +
                     ") uniform vec4 " + VnGpuShaderCompiler::kPositionFixup + " = vec4(1.0, 1.0, 0.0, 0.0);\n";
            // The offset is multiplied by w because GL divides by w later. With x = 2, w = 4 and
            // an offset of 0.1, (2 + 0.4) / 4 = 0.6, which is the old 0.5 moved by 0.1. It is
            // appended after the outputs are mapped, so it works on the final gl_Position.
            m_Work.m_sPostMain += std::string("    gl_Position.xy = gl_Position.xy * ") +
                                  VnGpuShaderCompiler::kPositionFixup + ".xy + " + VnGpuShaderCompiler::kPositionFixup +
                                  ".zw * gl_Position.w;\n";
        } else if (m_rReflection.m_bUsesVPos) {
            sHead += "layout(location = " + std::to_string(VnGpuShaderCompiler::kFragCoordFixupLocation) +
                     ") uniform vec4 " + VnGpuShaderCompiler::kFragCoordFixup + " = vec4(1.0, 1.0, -0.5, -0.5);\n";
        }
        sHead += m_Work.m_sGlobals;

        // The interface goes after the version line and any extension lines, before the shader's declarations.
        size_t uiInsert = 0;
        // Each turn steps over one leading #version or #extension line. GLSL wants both ahead of
        // the first declaration, so the head must not go in front of them.
        for (;;) {
            const size_t uiLineEnd = sGlsl.find('\n', uiInsert);
            if (uiLineEnd == std::string::npos) break;
            const std::string sLine = sGlsl.substr(uiInsert, uiLineEnd - uiInsert);
            if (sLine.rfind("#version", 0) != 0 && sLine.rfind("#extension", 0) != 0) break;
            uiInsert = uiLineEnd + 1;
        }
        sGlsl.insert(uiInsert, sHead);
        // An early return in the shader's code leaves only vn_main, so the statements behind the
        // call still hand the outputs on. VertexGlslFor relies on this main() standing last in the
        // text.
        sGlsl += "\nvoid main()\n{\n" + m_Work.m_sPreMain + "    vn_main();\n" + m_Work.m_sPostMain + "}\n";

        const size_t uiVersionEnd = sGlsl.find('\n');
        if (sGlsl.rfind("#version 450", 0) == 0 && uiVersionEnd != std::string::npos)
            sGlsl.replace(0, uiVersionEnd, "#version 450 core");
    }

    const ProfileInfo& m_rProfile;
    const bool m_bVertex;
    spirv_cross::CompilerGLSL m_Compiler;
    spirv_cross::ShaderResources m_Resources;
    VnGpuCompiledShader& m_rOut;
    VnGpuShaderReflection& m_rReflection;
    Failure m_Fail;
    StageWork m_Work;
    ConstantFile m_Constants;
    // Number of the next vn_Io name; inputs and outputs share it, so no name comes up twice in one
    // shader.
    uint32_t m_uiRewired = 0;
    // Holds varying locations of a pixel shader's inputs and, after the clear in MapOutputs,
    // output locations of either stage. Vertex inputs are not entered; they are compared by usage
    // and index.
    std::vector<int32_t> m_UsedLocations;
    bool m_bPosition = false;
};

} // namespace

// Gives both stages the same number for a semantic without compiling one against the other:
// TEXCOORD3 is 3 and COLOR1 is 17. A result of -1 means the semantic cannot be a varying, and
// callers turn it into an error.
int32_t VnGpuShaderCompiler::VaryingLocation(const std::string& sSemantic)
{
    std::string sName;
    uint32_t uiIndex = 0;
    SplitSemantic(sSemantic, sName, uiIndex);
    // Texture coordinates first so the common case packs low; the rest follow in fixed slots below 32.
    static const struct
    {
        const char* m_pszName;
        uint32_t m_uiCount;
        int32_t m_iBase;
    } s_Table[] = {
        {"TEXCOORD", 16, 0}, {"COLOR", 4, 16},    {"FOG", 1, 20},         {"NORMAL", 2, 21},
        {"TANGENT", 1, 23},  {"BINORMAL", 1, 24}, {"BLENDWEIGHT", 1, 25}, {"BLENDINDICES", 1, 26},
        {"POSITION", 4, 26}, {"PSIZE", 1, 30},    {"DEPTH", 1, 31},
    };
    for (const auto& rEntry : s_Table) {
        if (sName != rEntry.m_pszName) continue;
        // POSITION0 is the clip position, never a varying; POSITION1..3 take slots 27..29.
        if (sName == "POSITION" && uiIndex == 0) return -1;
        // Keeps an index inside its own slots: TEXCOORD15 is the last that passes, as 16 would
        // land on the slot of COLOR0.
        if (uiIndex >= rEntry.m_uiCount) return -1;
        return rEntry.m_iBase + static_cast<int32_t>(uiIndex);
    }
    return -1;
}

// Returns the vertex text with a zero written to each varying that the pixel shader reads and the
// vertex shader does not write. Neither shader object is changed, so one vertex shader can be
// paired with many pixel shaders.
std::string VnGpuShaderCompiler::VertexGlslFor(const VnGpuCompiledShader& rVertex, const VnGpuCompiledShader& rPixel)
{
    std::string sGlsl = rVertex.m_sGlsl;
    const std::vector<uint32_t>& rWritten = rVertex.m_Reflection.m_Varyings;
    std::string sDeclarations;
    std::string sWrites;
    for (uint32_t uiLocation : rPixel.m_Reflection.m_Varyings) {
        // Example: with 0 and 1 read and only 0 written, location 1 gets a declaration and the
        // line "vn_Varying1 = vec4(0.0);". The search needs the sorted list that MapOutputs
        // leaves.
        if (std::binary_search(rWritten.begin(), rWritten.end(), uiLocation)) continue;
        const std::string sName = "vn_Varying" + std::to_string(uiLocation);
        sDeclarations += "layout(location = " + std::to_string(uiLocation) + ") out vec4 " + sName + ";\n";
        sWrites += "    " + sName + " = vec4(0.0);\n";
    }
    const size_t uiVersionEnd = sGlsl.find('\n');
    const size_t uiMainEnd = sGlsl.rfind('}');
    if (sDeclarations.empty() || uiVersionEnd == std::string::npos || uiMainEnd == std::string::npos) return sGlsl;
    // main() is the last function of every vertex text this compiler makes.
    sGlsl.insert(uiMainEnd, sWrites);
    // Goes in after the writes at the end of the text: an insertion near the start made first
    // would shift the position held in uiMainEnd.
    sGlsl.insert(uiVersionEnd + 1, sDeclarations);
    return sGlsl;
}

bool VnGpuShaderCompiler::Compile(const VnGpuShaderSource& rSource, VnGpuCompiledShader& rOut, std::string& rsErrors)
{
    // Starts from a blank result because the mapping steps append to its lists; an object used
    // before would otherwise keep its old inputs and samplers.
    rOut = VnGpuCompiledShader();
    rOut.m_eStage = rSource.m_eStage;
    rsErrors.clear();
    Failure Fail(rsErrors);

    ProfileInfo Profile{};
    if (!ParseProfile(rSource.m_sProfile, Profile)) return Fail("invalid profile '" + rSource.m_sProfile + "'");
    if (Profile.m_eStage != rSource.m_eStage)
        return Fail("profile '" + rSource.m_sProfile + "' does not fit the " +
                    (rSource.m_eStage == VnGpuShaderStage::Vertex ? "vertex" : "pixel") + " stage");
    if (!IsIdentifier(rSource.m_sEntry)) return Fail("invalid entry point name '" + rSource.m_sEntry + "'");
    // Each macro becomes one "#define" line of the preamble. A line break in the definition would
    // end that line early and turn the rest into source text of its own.
    for (const VnGpuShaderMacro& rMacro : rSource.m_Macros) {
        if (!IsIdentifier(rMacro.m_sName)) return Fail("invalid macro name '" + rMacro.m_sName + "'");
        if (rMacro.m_sDefinition.find_first_of("\r\n") != std::string::npos)
            return Fail("the definition of macro '" + rMacro.m_sName + "' holds a line break");
    }

    // Taken after the checks, which need only the arguments, and held until the return, so that
    // front end and back end run for one compile at a time.
    std::lock_guard<std::mutex> Lock(CompilerMutex());
    EnsureGlslangProcess();
    std::vector<uint32_t> Spirv;
    bool bOk = false;
    try {
        // The right side runs only after FrontEnd has succeeded, so Spirv is filled before it is
        // moved into the back end.
        bOk = FrontEnd(rSource, Profile, Spirv, rsErrors) && BackEnd(Profile, std::move(Spirv), rOut, rsErrors).Run();
    } catch (const std::exception& rError) {
        // SPIRV-Cross reports errors by throwing. WriteText catches those from generating the
        // text; those from loading the SPIR-V and from the mapping steps end up here.
        bOk = Fail(std::string("shader compiler failure: ") + rError.what());
    }
    // The caller gets no partly filled result: after a failure just the stage is kept, and the
    // error text is made sure to say something.
    if (!bOk) {
        const VnGpuShaderStage eStage = rOut.m_eStage;
        rOut = VnGpuCompiledShader();
        rOut.m_eStage = eStage;
        if (rsErrors.empty()) rsErrors = "shader compilation failed\n";
    }
    return bOk;
}
