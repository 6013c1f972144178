local function make(d) if d == 0 then return {} end d = d - 1 return {make(d), make(d)} end
local function check(t) if t[1] then return 1 + check(t[1]) + check(t[2]) end return 1 end
local total = check(make(13)) local long = make(12)
for d = 4, 12, 2 do local iters = 2 ^ (12 - d + 4) for i = 1, iters do total = total + check(make(d)) end end
local r = total + check(long)
