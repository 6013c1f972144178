-- Package library: require with its sentinel and searchers, module, seeall and loadlib.
local eq = dofile(T.corpus .. "checks.lua")

eq(package.config, "/\n;\n?\n!\n-", "config")
eq(package.loaded, debug.getregistry()._LOADED, "loaded is the registry's _LOADED")
eq(package.loaded._G, _G, "_G loaded")
eq(package.loaded.coroutine, coroutine, "coroutine loaded")
eq(type(package.preload), "table", "preload")
eq(#package.loaders, 4, "four searchers")
-- no C template starts from the current folder
eq(T.find(";" .. package.cpath, ";./"), false, "cpath " .. package.cpath)
eq(T.find(package.cpath, "?"), true, "cpath has templates")
eq(T.find(package.path, "!"), false, "program directory replaced")

-- require through preload: the loader gets the name, its result is kept
local calls = 0
package.preload.alpha = function(name) calls = calls + 1 return { name = name } end
local alpha = require("alpha")
eq(alpha.name, "alpha", "module argument")
eq(require("alpha"), alpha, "second require")
eq(calls, 1, "loader ran once")
-- a module that returns nothing is true
package.preload.beta = function() end
eq(require("beta"), true, "true for nothing returned")
eq(package.loaded.beta, true, "loaded true")
-- false in _LOADED runs the searchers again
package.loaded.alpha = false
eq(require("alpha").name, "alpha", "require again after false")
eq(calls, 2, "loader ran again")
-- a module that sets its own entry
package.preload.gamma = function(name) package.loaded[name] = "self-set" end
eq(require("gamma"), "self-set", "own entry")

-- a loop, and a module whose loading failed, stay marked by the sentinel
package.preload.loop = function() return require("loop") end
local ok, m = pcall(require, "loop")
eq(T.endswith(m, "loop or previous error loading module 'loop'"), true, "loop: " .. tostring(m))
package.preload.failing = function() error("broken", 0) end
ok, m = pcall(require, "failing")
eq(m, "broken", "module error")
ok, m = pcall(require, "failing")
eq(T.endswith(m, "loop or previous error loading module 'failing'"), true, "previous error")

-- not found: every searcher's message in order
package.path = "/nonexistent/?.lua;;;/nonexistent/?/init.lua"
package.cpath = "/nonexistent/?.so"
ok, m = pcall(require, "no.such")
eq(T.endswith(m, "module 'no.such' not found:" ..
  "\n\tno field package.preload['no.such']" ..
  "\n\tno file '/nonexistent/no/such.lua'" ..
  "\n\tno file '/nonexistent/no/such/init.lua'" ..
  "\n\tno file '/nonexistent/no/such.so'" ..
  "\n\tno file '/nonexistent/no.so'"), true, "not found: " .. m)
package.path = 5
ok, m = pcall(require, "x.y")
eq(T.find(m, "module 'x.y' not found:\n\tno field package.preload['x.y']\n\tno file '5'\n"), true,
   "a number path is its text: " .. m)
package.path = {}
ok, m = pcall(require, "x")
eq(T.endswith(m, "'package.path' must be a string"), true, "path type: " .. m)

-- the Lua searcher loads source files; a precompiled file is refused
T.writefile("corpus_mod.lua", "local name = ... return { from = 'file', name = name }")
package.path = T.tempdir() .. "corpus_?.lua"
local mod = require("mod")
eq(mod.from, "file", "from a file")
eq(mod.name, "mod", "with its name")
T.writefile("corpus_bin.lua", T.dump(function() return 1 end))
ok, m = pcall(require, "bin")
eq(T.find(m, "error loading module 'bin' from file '" .. T.tempdir() .. "corpus_bin.lua':\n\t"), true, "refused: " .. m)
eq(T.endswith(m, "attempt to load a precompiled chunk (only source text is accepted)"), true, "refusal text")
T.writefile("corpus_broken.lua", "return +")
ok, m = pcall(require, "broken")
eq(T.endswith(m, "corpus_broken.lua:1: unexpected symbol near '+'"), true, "syntax error: " .. m)
package.loaders = nil
ok, m = pcall(require, "other")
eq(T.endswith(m, "'package.loaders' must be a table"), true, "loaders type")
package.loaders = { function(name) return "\n\tmine for " .. name end, function() return 42 end }
ok, m = pcall(require, "other")
eq(T.endswith(m, "module 'other' not found:\n\tmine for other42"), true, "host searchers: " .. m)

-- module and seeall
global mymod, outer, value
package.loaded["outer.inner"] = nil
local function defines()
  module("outer.inner", package.seeall)
  value = 7
  return print
end
eq(defines(), print, "seeall reaches the globals")
eq(outer.inner.value, 7, "module table is the environment")
eq(outer.inner._NAME, "outer.inner", "_NAME")
eq(outer.inner._PACKAGE, "outer.", "_PACKAGE")
eq(outer.inner._M, outer.inner, "_M")
eq(package.loaded["outer.inner"], outer.inner, "module in _LOADED")
ok, m = pcall(module, "fromc")
eq(T.endswith(m, "'module' not called from a Lua function"), true, "module from C: " .. m)
mymod = 1
ok, m = pcall(function() module("mymod.sub") end)
eq(T.endswith(m, "name conflict for module 'mymod.sub'"), true, "name conflict: " .. m)

-- loadlib of a missing library: nil, the loader's text and "open", and again later
local f, text, where = package.loadlib("/nonexistent/lib.so", "luaopen_x")
eq(f, nil, "no function")
eq(type(text), "string", "loader text")
eq(where, "open", "open")
f, text, where = package.loadlib("/nonexistent/lib.so", "luaopen_x")
eq(where, "open", "open again")

return "done"
