-- units: 1500000
local t = {} for i = 1, 300000 do t[i] = i end local s = 0 for k = 1, 5 do for i, v in ipairs(t) do s = s + v end end
