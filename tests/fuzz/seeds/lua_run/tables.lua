local t = { 1, 2, 3, x = 1, ["y"] = 2, [10] = 3, { 4, 5 }, n = { a = { b = {} } } }
for i = 1, 100 do t[i] = i * i end
for k, v in pairs(t) do t[k] = nil end
local u = {} u[1.5] = 1 u[true] = 2 u[u] = 3
for i, v in ipairs({ 1, 2, nil, 4 }) do u[i] = v end
return #t, #u, tostring(nil), tonumber("0x1F"), tonumber("z", 36)
