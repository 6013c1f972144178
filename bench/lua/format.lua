-- units: 100000
local f, n = string.format, 0 for i = 1, 100000 do n = n + #f('%d %5.2f %x %g|%s', i, i * 0.5, i, i / 3, 'x') end
