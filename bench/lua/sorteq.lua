-- units: 30000
local seed = 7 local function rnd() seed = (seed * 1103515245 + 12345) % 2147483648 return seed end local N = 30000 local c = {} for i = 1, N do c[i] = 5 end table.sort(c)
