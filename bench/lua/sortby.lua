-- units: 30000
local seed = 7 local function rnd() seed = (seed * 1103515245 + 12345) % 2147483648 return seed end local N = 30000 local b = {} for i = 1, N do b[i] = rnd() end table.sort(b, function(x, y) return x > y end)
