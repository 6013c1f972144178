-- An interactable's message reaches the script nodes among its children: this
-- relay stands on act 3's interactables (the winch, the card's stone) and
-- passes the message on to the act's script, which keeps the act's state in
-- one place.

global function UseWinch()
    RunAsync(FindNodeByName("Act3Script:0"), "UseWinch")
end

global function TakeCard()
    RunAsync(FindNodeByName("Act3Script:0"), "TakeCard")
end
