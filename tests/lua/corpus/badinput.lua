-- Misuse that must end in a script error: never a crash or a hang.
local eq = dofile(T.corpus .. "checks.lua")
local function fails(f, ...)
  local ok, m = pcall(f, ...)
  if ok then error("expected an error", 2) end
  return m
end

-- deep recursion of Lua functions, through C functions, and through metamethods
local function rec(n) return 1 + rec(n + 1) end
eq(T.endswith(fails(rec, 1), "stack overflow"), true, "Lua recursion")
local function viapcall(n) local ok, r = pcall(viapcall, n + 1) if not ok then error(r, 0) end return r end
eq(T.find(fails(viapcall, 1), "stack overflow"), true, "recursion through pcall")
local deepmeta = setmetatable({}, {})
getmetatable(deepmeta).__index = function(t, k) return t[k .. "x"] end
eq(T.find(fails(function() return deepmeta.a end), "stack overflow"), true, "recursion through __index")
local callee = setmetatable({}, { __call = function(self) local r = self() return r end })
eq(T.find(fails(callee), "stack overflow"), true, "recursion through __call")
local function tostr() return tostring(setmetatable({}, { __tostring = tostr })) end
eq(T.find(fails(tostr), "stack overflow"), true, "recursion through __tostring")
local deepcat = setmetatable({}, {})
getmetatable(deepcat).__concat = function(a, b) return a .. b end
eq(T.find(fails(function() return deepcat .. "x" end), "stack overflow"), true, "recursion through __concat")

-- cyclic __index and __newindex chains
local a, b = {}, {}
setmetatable(a, { __index = b })
setmetatable(b, { __index = a })
eq(T.endswith(fails(function() return a.missing end), "loop in gettable"), true, "cyclic __index")
setmetatable(a, { __newindex = b })
setmetatable(b, { __newindex = a })
eq(T.endswith(fails(function() a.x = 1 end), "loop in settable"), true, "cyclic __newindex")

-- huge ranges and counts
eq(fails(unpack, {}, 1, 2147483647), "too many results to unpack", "huge unpack")
eq(fails(unpack, {}, -2147483647, 2147483647), "too many results to unpack", "unpack over the whole range")
eq(select("#", unpack({}, 2147483647, 2147483647)), 1, "unpack at the largest index")
eq(fails(select, -2147483647, 1), "bad argument #1 to '?' (index out of range)", "select far below")
local n = 0
for i, v in ipairs(setmetatable({}, { __index = function(t, k) return k end })) do n = n + 1 if n > 3 then break end end
eq(n, 0, "ipairs reads raw")

-- conversions of garbage
for _, s in ipairs({ "", " ", "0x", "1e", "1e+", "--1", "1..2", "inf", "nan", "0x1p4", "\0" }) do
  eq(tonumber(s), nil, "tonumber of '" .. s .. "'")
end
eq(fails(function() return "abc" + 1 end) ~= nil, true, "arithmetic on garbage")
eq(T.find(fails(function() return "abc" + 1 end), "attempt to perform arithmetic on a string value"), true,
   "arithmetic message")
eq(T.find(fails(function() return {} < 1 end), "attempt to compare table with number"), true, "compare")
eq("10" + 1, 11, "numeric strings convert")
eq("0x10" * 1, 16, "hex strings convert")

-- errors inside error handlers and finalisers
local okh, mh = xpcall(function() error("first") end, function(m) error("again") end)
eq(okh, false, "handler error")
eq(mh, "error in error handling", "handler error message")
okh, mh = xpcall(function() error("first") end, function(m) return nil + 1 end)
eq(mh, "error in error handling", "handler runtime error")
local okn, mn = xpcall(function() local x = nil; return x.y end, 42)
eq(okn, false, "a handler that is not a function")
local p = newproxy(true)
getmetatable(p).__gc = function() error("in finaliser") end
p = nil
local okg, mg = pcall(collectgarbage)
eq(okg, false, "finaliser error is a script error")
eq(T.find(mg, "in finaliser"), true, "finaliser message")
collectgarbage()
local q = newproxy(true)
getmetatable(q).__gc = function() local t = {} while true do t[#t + 1] = {} if #t > 1000 then error("grew") end end end
q = nil
pcall(collectgarbage)
collectgarbage()

-- the host's print with a bad __tostring
local badts = setmetatable({}, { __tostring = function() return {} end })
eq(T.endswith(fails(print, badts), "'tostring' must return a string to 'print'"), true, "print of a bad __tostring")
eq(T.printed(), "", "nothing printed")

-- loading garbage text
for _, text in ipairs({ "\27", "\27Lua", "((((((((((", "local function", "x = = 1", "\255\254", "return '\\300'" }) do
  local f, m = loadstring(text, "=g")
  eq(f, nil, "garbage loads to nil")
  eq(type(m), "string", "with a message")
end
local nested = ""
for i = 1, 300 do nested = nested .. "(" end
eq(T.find(select(2, loadstring("return " .. nested, "=n")), "chunk has too many syntax levels"), true, "nesting")

return "done"
