-- units: 40000
local words = {} for i = 1, 2000 do words[i] = string.rep(string.char(97 + i % 26), 1 + i % 9) end local text = table.concat(words, ' ') local n = 0 for k = 1, 20 do for w in string.gmatch(text, '%a+') do n = n + 1 end end
