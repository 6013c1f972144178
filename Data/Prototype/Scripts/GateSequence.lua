-- The gate sequence: the gate timeline's event calls these when its window
-- opens and when it closes.

GateOpenings = 0

-- The walker has passed the gate.
function OpenGate()
    GateOpenings = GateOpenings + 1
end

-- The camera moves up and back to show the opened gate.
function MoveCamera()
    local camera = FindNodeByName("GateCamera:0")
    if camera then
        camera:SetAttrF3("vTrans", 0, 3, -4)
    end
end
