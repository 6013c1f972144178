local function inner(a) local b = a return debug.traceback("t", 1), debug.getinfo(1, "nSluf"), debug.getlocal(1, 1) end
local tb, info = inner(5)
local up = 1
local function u() return up end
debug.setupvalue(u, 1, 2)
debug.setlocal(1, 1, nil)
return debug.getupvalue(u, 1), info.currentline, debug.gethook(), getfenv(1) == _G, pcall(error, { 1 }),
  xpcall(function() error("x") end, debug.traceback), loadstring("return ...")(1)
