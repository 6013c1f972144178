local function f(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, ...) return select('#', ...), q, ... end
local function g(...) local t = { ... } return #t, arg and arg.n end
local t = { f(), f(1, 2, 3), g(nil, nil), f(unpack({}, 1, 40)) }
return select(-1, f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19))
