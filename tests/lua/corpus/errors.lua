-- Wrong argument types and counts: the auxiliary library's messages, word for word.
local eq, err = dofile(T.corpus .. "checks.lua")

local cases = {
  { "setmetatable(nil, {})", "bad argument #1 to 'setmetatable' (table expected, got nil)" },
  { "setmetatable({}, 1)", "bad argument #2 to 'setmetatable' (nil or table expected)" },
  { "setmetatable(setmetatable({}, {__metatable = 1}), {})", "cannot change a protected metatable" },
  { "tonumber()", "bad argument #1 to 'tonumber' (value expected)" },
  { "tonumber('1', 99)", "bad argument #2 to 'tonumber' (base out of range)" },
  { "tonumber('1', 1)", "bad argument #2 to 'tonumber' (base out of range)" },
  { "tonumber({}, 16)", "bad argument #1 to 'tonumber' (string expected, got table)" },
  { "tonumber('1', 'x')", "bad argument #2 to 'tonumber' (number expected, got string)" },
  { "tostring()", "bad argument #1 to 'tostring' (value expected)" },
  { "type()", "bad argument #1 to 'type' (value expected)" },
  { "rawget(1, 2)", "bad argument #1 to 'rawget' (table expected, got number)" },
  { "rawget({})", "bad argument #2 to 'rawget' (value expected)" },
  { "rawset({}, 1)", "bad argument #3 to 'rawset' (value expected)" },
  { "rawset({}, nil, 1)", "table index is nil" },
  { "rawequal(1)", "bad argument #2 to 'rawequal' (value expected)" },
  { "next(nil)", "bad argument #1 to 'next' (table expected, got nil)" },
  { "next({}, 'nokey')", "invalid key to 'next'" },
  { "pairs()", "bad argument #1 to 'pairs' (table expected, got no value)" },
  { "ipairs('s')", "bad argument #1 to 'ipairs' (table expected, got string)" },
  { "select(0, 1)", "bad argument #1 to 'select' (index out of range)" },
  { "select(-3, 1)", "bad argument #1 to 'select' (index out of range)" },
  { "select('x')", "bad argument #1 to 'select' (number expected, got string)" },
  { "unpack()", "bad argument #1 to 'unpack' (table expected, got no value)" },
  { "unpack({}, 1, 1e8)", "too many results to unpack" },
  { "unpack({}, -2147483647, 2147483647)", "too many results to unpack" },
  { "getfenv(-1)", "bad argument #1 to 'getfenv' (level must be non-negative)" },
  { "getfenv(50)", "bad argument #1 to 'getfenv' (invalid level)" },
  { "setfenv(print, {})", "'setfenv' cannot change environment of given object" },
  { "setfenv(1, 1)", "bad argument #2 to 'setfenv' (table expected, got number)" },
  { "setfenv(nil, {})", "bad argument #1 to 'setfenv' (number expected, got nil)" },
  { "collectgarbage('bogus')", "bad argument #1 to 'collectgarbage' (invalid option 'bogus')" },
  { "collectgarbage('step', {})", "bad argument #2 to 'collectgarbage' (number expected, got table)" },
  { "pcall()", "bad argument #1 to 'pcall' (value expected)" },
  { "xpcall(print)", "bad argument #2 to 'xpcall' (value expected)" },
  { "loadstring()", "bad argument #1 to 'loadstring' (string expected, got no value)" },
  { "load(1)", "bad argument #1 to 'load' (function expected, got number)" },
  { "dofile({})", "bad argument #1 to 'dofile' (string expected, got table)" },
  { "newproxy({})", "bad argument #1 to 'newproxy' (boolean or proxy expected)" },
  { "assert(false, 'mine')", "mine" },
  { "coroutine.create(print)", "bad argument #1 to 'create' (Lua function expected)" },
  { "coroutine.wrap(1)", "bad argument #1 to 'wrap' (Lua function expected)" },
  { "coroutine.resume(1)", "bad argument #1 to 'resume' (coroutine expected)" },
  { "coroutine.status()", "bad argument #1 to 'status' (coroutine expected)" },
  { "coroutine.yield()", "attempt to yield across metamethod/C-call boundary" },
  { "require()", "bad argument #1 to 'require' (string expected, got no value)" },
  { "module()", "bad argument #1 to 'module' (string expected, got no value)" },
  { "package.loadlib()", "bad argument #1 to 'loadlib' (string expected, got no value)" },
  { "package.seeall(1)", "bad argument #1 to 'seeall' (table expected, got number)" },
  { "debug.getinfo({})", "bad argument #1 to 'getinfo' (function or level expected)" },
  { "debug.getinfo(1, '>')", "bad argument #2 to 'getinfo' (invalid option)" },
  { "debug.getlocal(50, 1)", "bad argument #1 to 'getlocal' (level out of range)" },
  { "debug.getlocal(coroutine.create(function() end), 5, 1)", "bad argument #2 to 'getlocal' (level out of range)" },
  { "debug.setlocal(50, 1, 0)", "bad argument #1 to 'setlocal' (level out of range)" },
  { "debug.setlocal(1, 1)", "bad argument #3 to 'setlocal' (value expected)" },
  { "debug.setmetatable({}, 1)", "bad argument #2 to 'setmetatable' (nil or table expected)" },
  { "debug.getmetatable()", "bad argument #1 to 'getmetatable' (value expected)" },
  { "debug.setupvalue(print, 1)", "bad argument #3 to 'setupvalue' (value expected)" },
  { "debug.getupvalue(1, 1)", "bad argument #1 to 'getupvalue' (function expected, got number)" },
  { "debug.setfenv(1, {})", "'setfenv' cannot change environment of given object" },
  { "debug.sethook(print)", "bad argument #2 to 'sethook' (string expected, got no value)" },
  { "debug.traceback(coroutine.create(print), 1, 'x')", "bad argument #1 to 'create' (Lua function expected)" },
}
for _, c in ipairs(cases) do
  local m = err(c[1])
  local expected = c[2]
  -- errors raised by the library carry the caller's position
  if m ~= expected then eq(m, "t:1: " .. expected, c[1]) end
end

-- a method called on a bad self names itself; its arguments count from the first after self
eq(err("local p = newproxy(true) getmetatable(p).__index = { m = rawget } p:m(1)"),
   "t:1: calling 'm' on bad self (table expected, got userdata)", "bad self")
eq(err("local o = { set = setmetatable } o:set(1)"), "t:1: bad argument #1 to 'set' (nil or table expected)",
   "method argument")
eq(err("local o = { get = rawget } o.get(1)"), "t:1: bad argument #1 to 'get' (table expected, got number)",
   "field name")
eq(err("local get = rawget get(1)"), "t:1: bad argument #1 to 'get' (table expected, got number)", "local name")
eq(err("(function() return rawget end)()(1)"), "t:1: bad argument #1 to '?' (table expected, got number)", "no name")

return "done"
