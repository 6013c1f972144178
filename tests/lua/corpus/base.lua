-- Base library: results of every global function.
local eq, err = dofile(T.corpus .. "checks.lua")

-- print goes through the host's function, one text per argument, no separators
print(1, "a", nil, true)
eq(T.printed(), "1anil" .. "true", "print")
print()
eq(T.printed(), "", "print nothing")
local shown = setmetatable({}, { __tostring = function() return "shown" end })
print(shown)
eq(T.printed(), "shown", "print __tostring")

-- tostring and tonumber
eq(tostring(12), "12", "tostring number")
eq(tostring(1e15), "1e+15", "tostring %.14g")
eq(tostring(0.1), "0.1", "tostring 0.1")
eq(tostring(nil), "nil", "tostring nil")
eq(tostring(false), "false", "tostring false")
eq(tonumber("0x10"), 16, "hex")
eq(tonumber("  12  "), 12, "spaces")
eq(tonumber("1e2"), 100, "exponent")
eq(tonumber("12abc"), nil, "garbage")
eq(tonumber(""), nil, "empty")
eq(tonumber("ff", 16), 255, "base 16")
eq(tonumber("zz", 36), 1295, "base 36")
eq(tonumber("111", 2), 7, "base 2")
eq(tonumber("2", 2), nil, "digit out of base")
eq(tonumber("", 2), nil, "no digits")
eq(tonumber(" 11 ", 2), 3, "spaces around")
eq(tonumber("11 x", 2), nil, "trailing garbage")
eq(tonumber({}), nil, "table")
eq(tonumber(7), 7, "number")

-- type, select, unpack
eq(type(print), "function", "type")
eq(type(nil), "nil", "type nil")
eq(select("#"), 0, "select # none")
eq(select("#", nil, nil), 2, "select # nils")
eq(select(2, "a", "b", "c"), "b", "select 2")
eq(select(-1, "a", "b", "c"), "c", "select -1")
eq(select(5, "a"), nil, "select past the end")
local a, b, c = unpack({ 1, 2, 3 })
eq(a + b + c, 6, "unpack")
eq(select("#", unpack({ 1, 2, 3 }, 2)), 2, "unpack from 2")
eq(select("#", unpack({}, 1, 3)), 3, "unpack range of nils")
eq(select("#", unpack({ 1 }, 3, 2)), 0, "unpack empty range")
eq(select("#", unpack({}, -2, 2)), 5, "unpack negative start")

-- raw access and metatables
local log = {}
local t = setmetatable({}, { __index = function(_, k) return k .. "!" end,
                             __newindex = function(_, k) log[#log + 1] = k end })
eq(t.x, "x!", "__index")
eq(rawget(t, "x"), nil, "rawget")
t.y = 1
eq(log[1], "y", "__newindex")
eq(rawset(t, "y", 2), t, "rawset returns its table")
eq(rawget(t, "y"), 2, "rawset")
eq(rawequal(t, t), true, "rawequal")
eq(rawequal("a", "a"), true, "rawequal strings")
eq(rawequal({}, {}), false, "rawequal tables")
local protected = setmetatable({}, { __metatable = "locked" })
eq(getmetatable(protected), "locked", "__metatable")
eq(getmetatable("x").__index, string, "strings index the string library")
eq(getmetatable({}), nil, "no metatable")

-- environments (names that only other environments hold are declared)
global marker, here
local function envfn() return marker end
local env = { marker = "from env" }
eq(setfenv(envfn, env), envfn, "setfenv returns the function")
eq(envfn(), "from env", "setfenv")
eq(getfenv(envfn), env, "getfenv")
eq(getfenv(print), _G, "getfenv of a C function")
eq(getfenv(0), _G, "getfenv of the thread")
eq(getfenv(), _G, "getfenv of the caller")
local function setsown() setfenv(1, { here = 5 }) return here end
eq(setsown(), 5, "setfenv at level 1")

-- traversal
local keys = 0
for k, v in pairs({ a = 1, b = 2, 3 }) do keys = keys + 1 end
eq(keys, 3, "pairs")
local sum = 0
for i, v in ipairs({ 1, 2, 3, nil, 5 }) do sum = sum + i end
eq(sum, 6, "ipairs stops at the first nil")
eq(next({}), nil, "next of empty")
local k1, v1 = next({ 10 })
eq(k1, 1, "next key")
eq(v1, 10, "next value")

-- errors and protected calls
local ok, m = pcall(error, "plain")
eq(ok, false, "pcall status")
eq(m, "plain", "error level 1 from C: no position")
ok, m = pcall(error, { code = 7 })
eq(m.code, 7, "error object")
eq(err("error('lvl')"), "t:1: lvl", "error level 1")
eq(err("error('lvl', 0)"), "lvl", "error level 0")
eq(err("local function f() error('up', 2) end\nf()"), "t:2: up", "error level 2")
eq(select("#", pcall(function() return 1, 2 end)), 3, "pcall results")
ok, m = xpcall(function() error("inner") end, function(e) return "handled " .. e end)
eq(ok, false, "xpcall status")
eq(T.endswith(m, ": inner"), true, "xpcall message " .. m)
eq(select(2, xpcall(function() return "fine" end, print)), "fine", "xpcall result")
ok, m = pcall(assert, false)
eq(m, "assertion failed!", "assert default")
ok, m = pcall(assert, nil, "why")
eq(m, "why", "assert message")
eq(select("#", assert(1, 2, 3)), 3, "assert returns its arguments")

-- loading
local f = loadstring("return 1 + ...")
eq(f(2), 3, "loadstring")
local f2, e2 = loadstring("return +", "=chunk")
eq(f2, nil, "syntax error")
eq(e2, "chunk:1: unexpected symbol near '+'", "syntax message")
eq(select(2, loadstring("x = 1", "=strict")), "strict:1: unknown variable \"x\" near '='", "strict names")
local pieces = { "return ", "4", "2" }
local i = 0
f = load(function() i = i + 1 return pieces[i] end)
eq(f(), 42, "load with a reader")
eq(T.endswith(select(2, load(function() return {} end)), ":123: reader function must return a string"), true, "reader result")
local path = T.writefile("corpus_dofile.lua", "return 'file', ...")
eq(dofile(path), "file", "dofile")
eq(loadfile(path)("x"), "file", "loadfile")
eq(select(2, loadfile("/no/such/file.lua")), "cannot open /no/such/file.lua: No such file or directory",
   "loadfile missing")

-- precompiled chunks are refused by every script-facing loader
local binary = T.dump(function() return "binary" end)
local refused = "attempt to load a precompiled chunk (only source text is accepted)"
eq(select(2, loadstring(binary)), refused, "loadstring refuses")
local given = false
eq(select(2, load(function() if given then return nil end given = true return binary end)), refused, "load refuses")
local bpath = T.writefile("corpus_binary.luac", binary)
eq(select(2, loadfile(bpath)), bpath .. ": " .. refused, "loadfile refuses")
eq(select(2, pcall(dofile, bpath)), bpath .. ": " .. refused, "dofile refuses")
local hashpath = T.writefile("corpus_hashbinary.luac", "#!line\n" .. binary)
eq(select(2, loadfile(hashpath)), hashpath .. ": " .. refused, "loadfile refuses after a # line")

-- the collector
eq(type(collectgarbage("count")), "number", "count")
eq(collectgarbage(), 0, "collect")
eq(collectgarbage("collect"), 0, "collect by name")
eq(collectgarbage("stop"), 0, "stop")
eq(collectgarbage("restart"), 0, "restart")
eq(type(collectgarbage("step", 0)), "boolean", "step")
eq(collectgarbage("setpause", 150), 200, "setpause returns the old value")
eq(collectgarbage("setpause", 200), 150, "setpause again")
eq(collectgarbage("setstepmul", 300), 200, "setstepmul")
collectgarbage("setstepmul", 200)
eq(type(gcinfo()), "number", "gcinfo")

-- proxies
local p1 = newproxy(true)
eq(type(p1), "userdata", "newproxy")
getmetatable(p1).__index = function() return "proxied" end
eq(p1.anything, "proxied", "proxy metatable")
local p2 = newproxy(p1)
eq(getmetatable(p2), getmetatable(p1), "proxies share")
eq(getmetatable(newproxy()), nil, "proxy without metatable")
eq(_VERSION, "Lua 5.1", "_VERSION")
eq(_G._G, _G, "_G")

-- select counting back: as far as the first value, and one further
eq(select(-3, "a", "b", "c"), "a", "select -3: as many back as there are values")
eq(select("#", select(-3, "a", "b", "c")), 3, "select -3 count")
eq(err("return select(-4, 'a', 'b', 'c')"), "t:1: bad argument #1 to 'select' (index out of range)", "select -4")

return "done"
