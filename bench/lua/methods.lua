local Counter = {} Counter.__index = Counter function Counter:add(n) self.v = self.v + n return self.v end local c = setmetatable({v = 0}, Counter) for i = 1, 200000 do c:add(1) end
