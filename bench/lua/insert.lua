-- units: 300000
local t = {} for i = 1, 300000 do table.insert(t, i) end
