-- units: 100000
local parts = {} for i = 1, 100000 do parts[#parts + 1] = 'x' .. i end local n = #table.concat(parts, ',')
