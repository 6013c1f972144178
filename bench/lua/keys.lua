-- units: 100000
local t = {} for i = 1, 100000 do t['k' .. i] = i end local s = 0 for i = 1, 100000 do s = s + t['k' .. i] end
