local mt = { __index = function(t, k) return k * 2 end, __add = function(a, b) return 3 end,
  __concat = function(a, b) return "c" end, __len = function() return 4 end, __call = function(self, a) return a end,
  __eq = function() return true end, __lt = function() return false end, __le = function() return true end,
  __unm = function() return 0 end, __newindex = function(t, k, v) rawset(t, k, v) end }
local a, b = setmetatable({}, mt), setmetatable({}, mt)
local r = { a[2], a + b, a .. b, a(5), a == b, a < b, a <= b, -a }
a.x = 1
return rawget(a, "x"), #r, getmetatable(a) == mt, next(r), unpack(r)
