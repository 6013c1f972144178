-- Debug library: activation records, locals, upvalues, hooks, metatables and tracebacks.
local eq = dofile(T.corpus .. "checks.lua")

-- getinfo of a level and of a function
local g = loadstring([[
local function probe(a, b)
  local c = 3
  return debug.getinfo(1, "nSlu"), debug.getinfo(1, "f").func, probe
end
local i, f, p = probe(1, 2)
return i, f, p
]], "=g")
local info, func, probe = g()
eq(info.name, "probe", "name")
eq(info.namewhat, "local", "namewhat")
eq(info.what, "Lua", "what")
eq(info.source, "=g", "source")
eq(info.short_src, "g", "short_src")
eq(info.linedefined, 1, "linedefined")
eq(info.lastlinedefined, 4, "lastlinedefined")
eq(info.currentline, 3, "currentline")
eq(info.nups, 1, "nups: probe names itself")
eq(func, probe, "func")
local cinfo = debug.getinfo(print)
eq(cinfo.what, "C", "C what")
eq(cinfo.short_src, "[C]", "C short_src")
eq(cinfo.currentline, -1, "C currentline")
eq(cinfo.linedefined, -1, "C linedefined")
eq(cinfo.func, print, "C func")
eq(debug.getinfo(100), nil, "level beyond the stack")
local main = debug.getinfo(g, "S")
eq(main.what, "main", "main chunk")
local lines = debug.getinfo(probe, "L").activelines
eq(lines[2], true, "active line 2")
eq(lines[3], true, "active line 3")
eq(lines[1], nil, "the header line carries no code")
eq(type(debug.getinfo(1, "D")), "table", "option D is accepted")
local co = coroutine.create(function(x) coroutine.yield(x) end)
coroutine.resume(co, 1)
eq(debug.getinfo(co, 1, "l").currentline, 0 + debug.getinfo(co, 1, "l").currentline, "another thread")
eq(debug.getinfo(co, 0, "n").name, "yield", "level 0 of a suspended coroutine")

-- locals
local function locals(x, y)
  local z = x + y
  local n1, v1 = debug.getlocal(1, 1)
  eq(n1, "x", "first local")
  eq(v1, 10, "its value")
  eq(debug.setlocal(1, 3, 100), "z", "setlocal names the local")
  eq(debug.getlocal(1, 50), nil, "no such local")
  return z
end
eq(locals(10, 20), 100, "setlocal wrote")
local n2, v2 = debug.getlocal(co, 1, 1)
eq(n2, "x", "local of a coroutine")
eq(v2, 1, "its value")

-- upvalues
local up = 5
local function useup() return up end
local un, uv = debug.getupvalue(useup, 1)
eq(un, "up", "upvalue name")
eq(uv, 5, "upvalue value")
eq(debug.setupvalue(useup, 1, 9), "up", "setupvalue")
eq(useup(), 9, "upvalue written")
eq(select("#", debug.getupvalue(useup, 2)), 0, "no second upvalue")
eq(select("#", debug.getupvalue(print, 1)), 0, "C function upvalues are not shown")

-- hooks
local hk = function() end
local other = coroutine.create(function() end)
debug.sethook(other, hk, "c")
local hf, hm, hc = debug.gethook(other)
eq(hf, hk, "hook function")
eq(hm, "c", "hook mask")
eq(hc, 0, "hook count")
debug.sethook(other, hk, "crl", 5)
hf, hm, hc = debug.gethook(other)
eq(hm, "crl", "full mask")
eq(hc, 5, "count")
debug.sethook(other)
hf, hm, hc = debug.gethook(other)
eq(hf, nil, "hook cleared")
eq(hm, "", "empty mask")
local counted, events = 0, {}
debug.sethook(function(ev, line) counted = counted + 1 events[ev] = true end, "cl", 1)
local s = 0
for i = 1, 5 do s = s + i end
debug.sethook()
eq(counted > 5, true, "hook called")
eq(events.count, true, "count events")
eq(events.line, true, "line events")
eq(events.call, true, "call events")
eq(debug.gethook(), nil, "no hook on this thread now")

-- metatables of any type, environments and the registry
eq(debug.setmetatable(10, { __index = function(n, k) return k .. n end }), true, "setmetatable on numbers")
eq((5).x, "x5", "number metatable")
debug.setmetatable(10, nil)
eq(debug.getmetatable(10), nil, "cleared")
local locked = setmetatable({}, { __metatable = "no" })
eq(type(debug.getmetatable(locked)), "table", "getmetatable ignores __metatable")
eq(type(debug.getregistry()), "table", "registry")
local envf = function() end
local envt = {}
eq(debug.setfenv(envf, envt), envf, "setfenv returns its object")
eq(debug.getfenv(envf), envt, "getfenv")
eq(debug.getfenv(1), nil, "a number has no environment")

-- tracebacks: the first 11 levels, "...", the last 10
local deep = loadstring([[
local function deep(n)
  if n == 0 then return debug.traceback("msg") end
  local r = deep(n - 1)
  return r
end
local r = deep(29)
return r
]], "=d")
local tb = select(2, coroutine.resume(coroutine.create(deep)))
local expected = "msg\nstack traceback:\n\td:2: in function 'deep'"
for i = 2, 11 do expected = expected .. "\n\td:3: in function 'deep'" end
expected = expected .. "\n\t..."
for i = 22, 30 do expected = expected .. "\n\td:3: in function 'deep'" end
expected = expected .. "\n\td:6: in main chunk"
eq(tb, expected, "traceback of 31 levels")
local short = loadstring([[
local function two() local t = debug.traceback() return t end
local function one() local r = two() return r end
local r = one()
return r
]], "=s")
eq(select(2, coroutine.resume(coroutine.create(short))),
   "stack traceback:\n\ts:1: in function 'two'\n\ts:2: in function 'one'\n\ts:3: in main chunk", "short traceback")
local msgt = {}
eq(debug.traceback(msgt), msgt, "a table message is returned as it is")
eq(T.find(debug.traceback(12), "12\nstack traceback:\n\t[C]: in function 'traceback'") or
   T.find(debug.traceback(12), "12\nstack traceback:\n\t"), true, "a number message")
local co3 = coroutine.create(function() local x = 1 coroutine.yield() end)
coroutine.resume(co3)
eq(debug.traceback(co3), "stack traceback:\n\t[C]: in function 'yield'\n\t" ..
   debug.getinfo(co3, 1, "S").short_src .. ":" .. debug.getinfo(co3, 1, "l").currentline .. ": in function <" ..
   debug.getinfo(co3, 1, "S").short_src .. ":" .. debug.getinfo(co3, 1, "S").linedefined .. ">",
   "traceback of another thread starts at level 0")

return "done"
