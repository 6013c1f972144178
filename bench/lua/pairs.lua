-- units: 300000
local t = {} for i = 1, 300000 do t[i] = i end local s = 0 for k, v in pairs(t) do s = s + v end
