// Settings → Coding apps: code editors need no setting; the section says so.
import { Group, Row } from './rows';

export function CodingSection() {
  return (
    <Group>
      <Row label="Code editors" detail="Code editors are detected automatically: code, file names and technical terms are kept exactly.">
        <span className="settings-status settings-status--ok"><span aria-hidden="true">✓</span> Automatic</span>
      </Row>
    </Group>
  );
}
