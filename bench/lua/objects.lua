local Vec = {} Vec.__index = Vec
local function new(a, b) return setmetatable({a = a, b = b}, Vec) end
function Vec:plus(o) return new(self.a + o.a, self.b + o.b) end
function Vec:dot(o) return self.a * o.a + self.b * o.b end
local v, w, acc = new(0, 0), new(1, 2), 0
for i = 1, 200000 do v = v:plus(w); acc = acc + v:dot(w) % 7 end
