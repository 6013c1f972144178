// Math library: the C runtime's double functions and the runtime-style
// random generator shared with the engine (one state per thread).
#include <cmath>

#include "core/maths/VnCrtRandom.h"
#include "lauxlib.h"
#include "lua.h"

// Builds the script's math table from small wrappers that take their arguments from the Lua stack,
// push their results and return how many they pushed. The argument checks raise a Lua error and do
// not return, so a wrapper goes on only with valid numbers. The wrappers are reached through the
// mathlib list, which luaopen_math registers before it adds the constants and one alias. Only
// random and randomseed share state: the generator, which lives outside the Lua state.
LUALIB_API int luaopen_math(lua_State *L);

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadian = 0.017453292519943295;  // pi / 180

int math_abs(lua_State *L) {
  lua_pushnumber(L, std::fabs(luaL_checknumber(L, 1)));
  return 1;
}

int math_acos(lua_State *L) {
  lua_pushnumber(L, std::acos(luaL_checknumber(L, 1)));
  return 1;
}

int math_asin(lua_State *L) {
  lua_pushnumber(L, std::asin(luaL_checknumber(L, 1)));
  return 1;
}

int math_atan(lua_State *L) {
  lua_pushnumber(L, std::atan(luaL_checknumber(L, 1)));
  return 1;
}

int math_atan2(lua_State *L) {
  lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_ceil(lua_State *L) {
  lua_pushnumber(L, std::ceil(luaL_checknumber(L, 1)));
  return 1;
}

int math_cosh(lua_State *L) {
  lua_pushnumber(L, std::cosh(luaL_checknumber(L, 1)));
  return 1;
}

int math_cos(lua_State *L) {
  lua_pushnumber(L, std::cos(luaL_checknumber(L, 1)));
  return 1;
}

int math_deg(lua_State *L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) / kRadian);
  return 1;
}

int math_exp(lua_State *L) {
  lua_pushnumber(L, std::exp(luaL_checknumber(L, 1)));
  return 1;
}

int math_floor(lua_State *L) {
  lua_pushnumber(L, std::floor(luaL_checknumber(L, 1)));
  return 1;
}

// The result takes the sign of the first argument: -5 and 3 give -2, where a floored modulo would
// give 1.
int math_fmod(lua_State *L) {
  lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// Splits x into a fraction of magnitude 0.5 up to but not including 1 and a power of two: 8 gives
// 0.5 and 4, and zero gives 0 and 0. math_ldexp puts the pair back together.
int math_frexp(lua_State *L) {
  int e = 0;
  lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
  lua_pushinteger(L, e);
  return 2;
}

int math_ldexp(lua_State *L) {
  lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), luaL_checkint(L, 2)));
  return 1;
}

int math_log10(lua_State *L) {
  lua_pushnumber(L, std::log10(luaL_checknumber(L, 1)));
  return 1;
}

int math_log(lua_State *L) {
  lua_pushnumber(L, std::log(luaL_checknumber(L, 1)));
  return 1;
}

// Needs at least one argument, since the check of index 1 fails on an empty call. Comparisons with
// NaN are false, so a NaN in first place stays the result and a later one is passed over.
int math_max(lua_State *L) {
  int n = lua_gettop(L);
  lua_Number best = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d > best) best = d;
  }
  lua_pushnumber(L, best);
  return 1;
}

int math_min(lua_State *L) {
  int n = lua_gettop(L);
  lua_Number best = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d < best) best = d;
  }
  lua_pushnumber(L, best);
  return 1;
}

// Cuts toward zero, so both parts keep the sign of x: -3.7 gives -3 and about -0.7, while
// math_floor gives -4.
int math_modf(lua_State *L) {
  double ip = 0;
  double fp = std::modf(luaL_checknumber(L, 1), &ip);
  lua_pushnumber(L, ip);
  lua_pushnumber(L, fp);
  return 2;
}

int math_pow(lua_State *L) {
  lua_pushnumber(L, std::pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_rad(lua_State *L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) * kRadian);
  return 1;
}

int math_random(lua_State *L) {
  // A draw of 32767 wraps to 0, so r stays below 1.
  lua_Number r = (lua_Number)(VnCrtRand() % VN_CRT_RAND_MAX) / (lua_Number)VN_CRT_RAND_MAX;
  // The draw comes before the arguments are looked at, so even a call that ends in an error
  // advances the generator.
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      // With r in [0, 1) the result runs from 1 to u: for u = 6, r = 0.5 gives floor(3) + 1 = 4.
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    // Both ends are included: -2 and 2 make a width of 5, and r = 0.5 gives floor(2.5) - 2 = 0.
    case 2: {
      int l = luaL_checkint(L, 1);
      int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // The width is taken in doubles: u - l + 1 overflows an int for the widest intervals.
      lua_pushnumber(L, std::floor(r * ((lua_Number)u - (lua_Number)l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int math_randomseed(lua_State *L) {
  // A negative seed wraps to a large unsigned value, and engine code drawing on this thread
  // continues from the new seed too.
  VnCrtSrand((unsigned int)luaL_checkint(L, 1));
  return 0;
}

int math_sinh(lua_State *L) {
  lua_pushnumber(L, std::sinh(luaL_checknumber(L, 1)));
  return 1;
}

int math_sin(lua_State *L) {
  lua_pushnumber(L, std::sin(luaL_checknumber(L, 1)));
  return 1;
}

int math_sqrt(lua_State *L) {
  lua_pushnumber(L, std::sqrt(luaL_checknumber(L, 1)));
  return 1;
}

int math_tanh(lua_State *L) {
  lua_pushnumber(L, std::tanh(luaL_checknumber(L, 1)));
  return 1;
}

int math_tan(lua_State *L) {
  lua_pushnumber(L, std::tan(luaL_checknumber(L, 1)));
  return 1;
}

// The null pair ends the list for luaL_register, so new entries go before it.
const luaL_Reg mathlib[] = {
    {"abs", math_abs},     {"acos", math_acos},   {"asin", math_asin},
    {"atan2", math_atan2}, {"atan", math_atan},   {"ceil", math_ceil},
    {"cosh", math_cosh},   {"cos", math_cos},     {"deg", math_deg},
    {"exp", math_exp},     {"floor", math_floor}, {"fmod", math_fmod},
    {"frexp", math_frexp}, {"ldexp", math_ldexp}, {"log10", math_log10},
    {"log", math_log},     {"max", math_max},     {"min", math_min},
    {"modf", math_modf},   {"pow", math_pow},     {"rad", math_rad},
    {"random", math_random}, {"randomseed", math_randomseed}, {"sinh", math_sinh},
    {"sin", math_sin},     {"sqrt", math_sqrt},   {"tanh", math_tanh},
    {"tan", math_tan},     {nullptr, nullptr}};

}  // namespace

LUALIB_API int luaopen_math(lua_State *L) {
  // Leaves the table on top of the stack, which is why each setfield below finds it at -2, under
  // the value just pushed.
  luaL_register(L, "math", mathlib);
  lua_pushnumber(L, kPi);
  lua_setfield(L, -2, "pi");
  lua_pushnumber(L, HUGE_VAL);
  lua_setfield(L, -2, "huge");
  // Makes mod a second name for the same function value as fmod, so this has to follow the
  // registration.
  lua_getfield(L, -1, "fmod");
  lua_setfield(L, -2, "mod");
  return 1;
}
