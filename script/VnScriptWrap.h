// The wrappers that make engine functions callable from scripts. One wrapper
// exists per shape of bound function (free or member, const or not, result,
// parameter types, whether it takes the running script thread); the bound
// function's address sits in a cell that is the closure's first upvalue.
//
// Shapes are the C++ types of the bound functions:
//   R Fn(Args...)                         free function
//   R Fn(lua_State*, Args...)             free function that may wait (second yield)
//   R Fn(VnScriptThis<T>, Args...)        member of the bound class T
//   R Fn(VnScriptConstThis<T>, Args...)   read-only member
//   R Fn(VnScriptGameThis<T>, Args...)    member of the non-node class T
// Parameters: float, int32_t, uint32_t, bool, const char*, VnString,
// VnScriptVector, VnScriptAny (the raw stack position), T* for engine types,
// VnScriptGame<T> for non-node classes. Results: void, bool, integers, float,
// const char*, VnString, VnScriptVector, T* and VnTNodeRef<T> for engine
// objects, VnScriptGame<T>.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "core/containers/VnString.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptConvert.h"

// Three floats: a script vector on the engine side.
struct VnScriptVector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The object a member is called on.
template <typename T>
struct VnScriptThis
{
    T* p;
    T* operator->() const { return p; }
};
template <typename T>
struct VnScriptConstThis
{
    const T* p;
    const T* operator->() const { return p; }
};

// A parameter taken as it is: its stack index (for functions that decide by type).
struct VnScriptAny
{
    int iIndex;
};

// An object of a non-node bound class; T names its binding with
// `static VnScriptClassBinding& ScriptBinding()`, or a specialisation of
// VnScriptGameBinding names it for a class that cannot know the script host.
template <typename T>
struct VnScriptGame
{
    T* p;
};
// A non-node object that a method of its class is called on (its `this`).
template <typename T>
struct VnScriptGameThis
{
    T* p;
    T* operator->() const { return p; }
};
template <typename T>
struct VnScriptGameBinding
{
    static VnScriptClassBinding& Get() { return T::ScriptBinding(); }
};

// Non-node objects: the accessor raises the errors of a wrong value; the pusher
// makes a new bound object (nil for null).
void* GetNonNodeObject(lua_State* L, int iIndex, int iPosition, const VnScriptClassBinding& binding);
void PushNonNodeObject(lua_State* L, void* pObject, const VnScriptClassBinding& binding);
// An engine object of the class, else the error "arg %d is not a Vornic object".
VnNodeBase* GetEngineObject(lua_State* L, int iIndex, int iPosition);

namespace VnScriptWrapDetail
{
template <typename T>
struct IsThis : std::false_type
{};
template <typename T>
struct IsThis<VnScriptThis<T>> : std::true_type
{};
template <typename T>
struct IsThis<VnScriptConstThis<T>> : std::true_type
{};
template <typename T>
struct IsThis<VnScriptGameThis<T>> : std::true_type
{};
template <typename T>
struct IsConstThis : std::false_type
{};
template <typename T>
struct IsConstThis<VnScriptConstThis<T>> : std::true_type
{};

[[noreturn]] void RaiseNotObject(lua_State* L, int iPosition);

template <typename T, typename Enable = void>
struct HasOwnTypeRecord : std::false_type
{};
template <typename T>
struct HasOwnTypeRecord<T, std::enable_if_t<std::is_same_v<decltype(&T::GetClassRecord), VnTypeRecord* (T::*)() const>>>
    : std::true_type
{};

// --- parameters ---
template <typename T, typename Enable = void>
struct Arg;

template <>
struct Arg<float>
{
    static float Get(lua_State* L, int i, int p) { return CheckScriptFloat(L, i, p); }
};
template <>
struct Arg<int32_t>
{
    static int32_t Get(lua_State* L, int i, int p) { return CheckScriptInt(L, i, p); }
};
template <>
struct Arg<uint32_t>
{
    static uint32_t Get(lua_State* L, int i, int p) { return CheckScriptUInt(L, i, p); }
};
template <>
struct Arg<bool>
{
    static bool Get(lua_State* L, int i, int p) { return CheckScriptBool(L, i, p); }
};
template <>
struct Arg<const char*>
{
    static const char* Get(lua_State* L, int i, int p) { return CheckScriptCString(L, i, p); }
};
template <>
struct Arg<VnString>
{
    static VnString Get(lua_State* L, int i, int p) { return CheckScriptString(L, i, p); }
};
template <>
struct Arg<VnScriptVector>
{
    static VnScriptVector Get(lua_State* L, int i, int p)
    {
        VnScriptVector v;
        CheckScriptVector3(L, i, p, v.x, v.y, v.z);
        return v;
    }
};
template <>
struct Arg<VnScriptAny>
{
    static VnScriptAny Get(lua_State*, int i, int) { return VnScriptAny{i}; }
};
template <typename T>
struct Arg<T*, std::enable_if_t<std::is_base_of_v<VnNodeBase, T>>>
{
    static T* Get(lua_State* L, int i, int p)
    {
        T* pObject = nullptr;
        // A class with its own type record is checked through it (one look-up), any other by the language.
        if constexpr (HasOwnTypeRecord<T>::value) {
            VnNodeBase* pNode = GetEngineObject(L, i, p);
            // The class itself (the usual case) needs no look-up in the derivation matrix.
            const VnTypeRecord* pRecord = pNode ? pNode->GetTypeRecord() : nullptr;
            pObject = pRecord && pRecord == T::ms_pTypeRecord ? static_cast<T*>(pNode) : VnNodeAs<T>(pNode);
        } else
            pObject = dynamic_cast<T*>(GetEngineObject(L, i, p));
        if (!pObject) RaiseNotObject(L, p);
        return pObject;
    }
};
template <typename T>
struct Arg<VnScriptThis<T>>
{
    static VnScriptThis<T> Get(lua_State* L, int i, int p) { return {Arg<T*>::Get(L, i, p)}; }
};
template <typename T>
struct Arg<VnScriptConstThis<T>>
{
    static VnScriptConstThis<T> Get(lua_State* L, int i, int p) { return {Arg<T*>::Get(L, i, p)}; }
};
template <typename T>
struct Arg<VnScriptGameThis<T>>
{
    static VnScriptGameThis<T> Get(lua_State* L, int i, int p)
    {
        return {static_cast<T*>(GetNonNodeObject(L, i, p, VnScriptGameBinding<T>::Get()))};
    }
};
template <typename T>
struct Arg<VnScriptGame<T>>
{
    static VnScriptGame<T> Get(lua_State* L, int i, int p)
    {
        return {static_cast<T*>(GetNonNodeObject(L, i, p, VnScriptGameBinding<T>::Get()))};
    }
};

// --- results ---
template <typename R, typename Enable = void>
struct Result;

template <>
struct Result<bool>
{
    static void Push(lua_State* L, bool b) { lua_pushboolean(L, b ? 1 : 0); }
};
template <>
struct Result<int32_t>
{
    static void Push(lua_State* L, int32_t i) { lua_pushnumber(L, static_cast<double>(i)); }
};
template <>
struct Result<uint32_t>
{
    static void Push(lua_State* L, uint32_t u) { lua_pushnumber(L, static_cast<double>(u)); }
};
template <>
struct Result<float>
{
    static void Push(lua_State* L, float f) { PushScriptFloat(L, f); }
};
template <>
struct Result<const char*>
{
    static void Push(lua_State* L, const char* pc) { lua_pushstring(L, pc); }
};
template <>
struct Result<VnString>
{
    static void Push(lua_State* L, const VnString& s) { lua_pushlstring(L, s.GetCStr(), s.GetLength()); }
};
template <>
struct Result<VnScriptVector>
{
    static void Push(lua_State* L, const VnScriptVector& v) { PushScriptVector3(L, v.x, v.y, v.z); }
};
template <typename T>
struct Result<T*, std::enable_if_t<std::is_base_of_v<VnNodeBase, T>>>
{
    static void Push(lua_State* L, T* p) { PushNodeToScript(p, L); }
};
// A counted result: the bound object takes its own count; this one is dropped.
template <typename T>
struct Result<VnTNodeRef<T>>
{
    static void Push(lua_State* L, const VnTNodeRef<T>& ref) { PushNodeToScript(ref.Get(), L); }
};
template <typename T>
struct Result<VnScriptGame<T>>
{
    static void Push(lua_State* L, VnScriptGame<T> g) { PushNonNodeObject(L, g.p, VnScriptGameBinding<T>::Get()); }
};

// --- the tag and the shape ---
template <bool bMember, bool bConst, bool bVoid, int iParams, bool bState>
struct Tag
{
    static constexpr std::array<char, 11> Make()
    {
        return {'[',
                't',
                'h',
                'k',
                bMember ? 't' : 'f',
                bConst ? 't' : 'f',
                bVoid ? 't' : 'f',
                static_cast<char>('0' + iParams),
                bState ? 't' : 'f',
                ']',
                '\0'};
    }
    static constexpr std::array<char, 11> ms_text = Make();
};

template <typename F>
struct Shape;

template <typename R, typename... Args>
struct Shape<R (*)(Args...)>
{
    using Fn = R (*)(Args...);
    using First = std::tuple_element_t<0, std::tuple<Args..., void>>;
    static constexpr bool bState = std::is_same_v<First, lua_State*>;
    static constexpr bool bMember = IsThis<First>::value;
    static constexpr bool bConst = IsConstThis<First>::value;
    static constexpr bool bVoid = std::is_void_v<R>;
    // Parameters of the bound function, counting the thread but not `this`.
    static constexpr int iParams = static_cast<int>(sizeof...(Args)) - (bMember ? 1 : 0);
    static constexpr int iExpected = static_cast<int>(sizeof...(Args)) - (bState ? 1 : 0);
    using TagText = Tag<bMember, bConst, bVoid, iParams, bState>;

    static const char* GetTag() { return TagText::ms_text.data(); }

    // Position k (0-based among Args): its stack index and the position it reports.
    template <size_t k>
    static std::decay_t<std::tuple_element_t<k, std::tuple<Args...>>> Fetch(lua_State* L)
    {
        using T = std::decay_t<std::tuple_element_t<k, std::tuple<Args...>>>;
        if constexpr (std::is_same_v<T, lua_State*>) {
            return L;
        } else if constexpr (IsThis<T>::value && !bState) {
            return Arg<T>::Get(L, 1, VN_SCRIPT_ARG_THIS);
        } else {
            // Member: parameter p (1-based, after this) sits at p + 1; with the
            // thread first, position p sits at p - 1; otherwise at p.
            constexpr int iPosition = bMember ? static_cast<int>(k) : static_cast<int>(k) + 1;
            constexpr int iIndex = bMember ? iPosition + 1 : (bState ? iPosition - 1 : iPosition);
            return Arg<T>::Get(L, iIndex, iPosition);
        }
    }

    template <size_t... k>
    static int Invoke(lua_State* L, Fn fn, std::index_sequence<k...>)
    {
        // A braced list converts the arguments in order.
        std::tuple<std::decay_t<Args>...> args{Fetch<k>(L)...};
        if constexpr (bVoid) {
            std::apply(fn, std::move(args));
            if constexpr (bState) {
                if (lua_getpending(L)) return -1;
            }
            return 0;
        } else {
            auto result = std::apply(fn, std::move(args));
            if constexpr (bState) {
                if (lua_getpending(L)) return -1;
            }
            Result<std::decay_t<R>>::Push(L, result);
            return 1;
        }
    }

    static int Call(lua_State* L)
    {
        if (lua_gettop(L) != iExpected && !lua_isyield2(L))
            return luaL_error(L, "wrong number of args for function -- expecting %d (%s)", iExpected, GetTag());
        Fn fn = nullptr;
        const void* pCell = lua_touserdata(L, lua_upvalueindex(1));
        if (!pCell) return luaL_error(L, "bound function missing");
        std::memcpy(&fn, pCell, sizeof fn);
        return Invoke(L, fn, std::index_sequence_for<Args...>{});
    }
};
} // namespace VnScriptWrapDetail

// The signature tag of a bound function's shape, for example "[thktft1f]".
template <typename F>
const char* VnScriptTagOf(F)
{
    return VnScriptWrapDetail::Shape<F>::GetTag();
}

// Pushes the wrapper closure over the bound function (its cell as upvalue 1).
template <typename F>
void VnScriptPushFunction(lua_State* L, F fn)
{
    void* pCell = lua_newuserdata(L, sizeof(F));
    std::memcpy(pCell, &fn, sizeof(F));
    lua_pushcclosure(L, &VnScriptWrapDetail::Shape<F>::Call, 1);
}

// Stores the wrapper closure under the name in the table at the index.
template <typename F>
void VnScriptRegisterFunction(lua_State* L, int iTable, const char* pcName, F fn)
{
    const int iAbsolute = lua_absindex(L, iTable);
    VnScriptPushFunction(L, fn);
    lua_setfield(L, iAbsolute, pcName);
}
